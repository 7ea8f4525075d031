// The stored directory wins over source_, but source_ must be set either way, because value_or's
// argument is evaluated first.
void ThemeReload::start() { dir_ = services_.defaults.string(ThemeReload::kSourceKey).value_or(source_->string()); }
