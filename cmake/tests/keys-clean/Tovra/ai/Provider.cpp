// Reads "aiProvider" through its key.
Provider current(const Defaults& defaults, const Record& f) {
    const auto id = defaults.get(keys::aiProvider);
    defaults_.set(keys::aiParam(param), value);
    return {id, f.string("file"), item.value("id", std::string())};
}
