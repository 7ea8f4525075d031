// Looks the provider up by its stored name, or by a fixed default name when none is stored.
Provider current(const Defaults& defaults) { return Provider::named(defaults.string("aiProvider").value_or("anthropic")); }
