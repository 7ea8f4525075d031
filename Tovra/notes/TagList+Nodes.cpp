// TagList+Nodes.cpp - the tag tree: tags compare without regard to case or to empty "/"
// components, the casing met first is shown, and each tag counts the notes of the tags below.
#include "notes/TagList.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <set>

#include "folders/NameOrder.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

std::vector<std::string> components(std::string_view tag) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= tag.size()) {
        auto end = tag.find('/', start);
        if (end == std::string_view::npos) end = tag.size();
        if (end > start) parts.emplace_back(tag.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string lower(const std::string& text) {
    std::string out;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

// The key of a tag path: its components, empty ones dropped, lower-cased, joined by "/".
std::string tagKey(std::string_view tag) {
    std::string key;
    for (const auto& part : components(tag)) key += (key.empty() ? "" : "/") + lower(part);
    return key;
}

struct Gathered {
    std::string display;
    std::set<fs::path> direct;
    std::set<fs::path> all;
    std::vector<std::string> children;
};

class Builder {
public:
    explicit Builder(std::map<std::string, Gathered>& gathered) : gathered_(gathered) {}

    TagList::Nodes make(const std::vector<std::string>& keys) {
        TagList::Nodes nodes;
        for (const auto& key : keys) nodes.push_back(make(key));
        std::sort(nodes.begin(), nodes.end(), [&](const auto& a, const auto& b) { return before(a->name, b->name); });
        return nodes;
    }

private:
    std::shared_ptr<TagList::Node> make(const std::string& key) {
        const auto& entry = gathered_.at(key);
        auto node = std::make_shared<TagList::Node>();
        node->path = entry.display.empty() ? key : entry.display;
        const auto slash = node->path.rfind('/');
        node->name = slash == std::string::npos ? node->path : node->path.substr(slash + 1);
        node->children = make(entry.children);
        const auto direct = byFileName(entry.direct);
        for (const auto& file : direct)
            node->files.push_back(std::make_shared<TagList::TaggedFile>(TagList::TaggedFile{file}));
        node->all = byFileName(entry.all);
        return node;
    }

    std::vector<fs::path> byFileName(const std::set<fs::path>& files) {
        // Each file's sort key is looked up once, not at every comparison: a tag of every note
        // of a large folder sorts tens of thousands of files on the main thread.
        std::vector<std::pair<const std::string*, const fs::path*>> keyed;
        keyed.reserve(files.size());
        for (const auto& file : files) keyed.emplace_back(&key(file.filename().string()), &file);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first->compare(*b.first) < 0; });
        std::vector<fs::path> sorted;
        sorted.reserve(keyed.size());
        for (const auto& entry : keyed) sorted.push_back(*entry.second);
        return sorted;
    }

    // Sort keys are made once per name: a tag of every note of a large folder has many files.
    bool before(const std::string& a, const std::string& b) { return key(a).compare(key(b)) < 0; }
    const std::string& key(const std::string& name) {
        auto found = keys_.find(name);
        if (found == keys_.end()) found = keys_.emplace(name, order_.key(name)).first;
        return found->second;
    }

    std::map<std::string, Gathered>& gathered_;
    NameOrder order_;
    std::map<std::string, std::string> keys_;
};

}  // namespace

std::vector<const TagList::Node*> TagList::Node::tree() const {
    std::vector<const Node*> out{this};
    for (const auto& child : children) {
        const auto below = child->tree();
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

TagList::Nodes TagList::nodes(const std::vector<TovraCore::FileTags>& files, const fs::path& root) {
    std::map<std::string, Gathered> gathered;
    for (const auto& item : files) {
        const auto file = root / item.path;
        for (const auto& tag : item.tags) {
            const auto parts = components(tag);
            if (parts.empty()) continue;  // only slashes
            std::string prefix, key;
            for (const auto& part : parts) {
                prefix += (prefix.empty() ? "" : "/") + part;
                key += (key.empty() ? "" : "/") + lower(part);
                auto& entry = gathered[key];
                if (entry.display.empty()) entry.display = prefix;
                entry.all.insert(file);
            }
            gathered[key].direct.insert(file);
        }
    }
    std::vector<std::string> roots;
    for (const auto& [key, entry] : gathered) {
        const auto slash = key.rfind('/');
        if (slash == std::string::npos)
            roots.push_back(key);
        else
            gathered.at(key.substr(0, slash)).children.push_back(key);
    }
    return Builder(gathered).make(roots);
}

std::shared_ptr<const TagList::Node> TagList::node(std::string_view path) const {
    const auto key = tagKey(path);
    if (key.empty()) return nullptr;
    // Pre-order, root by root: the first match as the group lists the tags.
    std::function<std::shared_ptr<const Node>(const std::shared_ptr<Node>&)> find =
        [&](const std::shared_ptr<Node>& node) -> std::shared_ptr<const Node> {
        if (tagKey(node->path) == key) return node;
        for (const auto& child : node->children)
            if (auto found = find(child)) return found;
        return nullptr;
    };
    for (const auto& root : roots_)
        if (auto found = find(root)) return found;
    return nullptr;
}

}  // namespace tovra
