// A typed key named like a constant, and a name the settings walk hands on.
const Key<bool> kTagsExpanded{"tagsSectionExpanded", false};
constexpr const char* kTagsTitle = "Tags";
void TreeExpansion::itemExpanded() { defaults_.set(kTagsExpanded, true); }
void Walk::apply(const std::string& key, const json& kWalked) { defaults.set(key, kWalked); }
