// TagList+Nodes.cpp - the tag tree: tags compare without regard to case or to empty "/"
// components, the casing met first is shown, and each tag counts the notes of the tags below.
#include "notes/TagList.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "folders/NameOrder.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

std::vector<std::string_view> components(std::string_view tag) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= tag.size()) {
        auto end = tag.find('/', start);
        if (end == std::string_view::npos) end = tag.size();
        if (end > start) parts.push_back(tag.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

void appendLower(std::string& out, std::string_view text) {
    // Most tags are ASCII, which lower-cases the same without ICU; a large folder has
    // hundreds of thousands of tag components.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        for (const char c : text) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return;
    }
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
}

// The key of a tag path: its components, empty ones dropped, lower-cased, joined by "/".
std::string tagKey(std::string_view tag) {
    std::string key;
    for (const auto part : components(tag)) {
        if (!key.empty()) key += '/';
        appendLower(key, part);
    }
    return key;
}

// Files are numbered in the order of the core's answer; each tag gathers numbers.
struct Gathered {
    std::string display;
    std::vector<std::uint32_t> direct;
    std::vector<std::uint32_t> all;
    std::vector<std::string> children;
};

void addOnce(std::vector<std::uint32_t>& files, std::uint32_t file) {
    if (files.empty() || files.back() != file) files.push_back(file);
}

class Builder {
public:
    Builder(std::unordered_map<std::string, Gathered>& gathered, const std::vector<fs::path>& paths)
        : gathered_(gathered), paths_(paths), fileKeys_(paths.size()) {}

    TagList::Nodes make(std::vector<std::string>& keys) {
        // By name; names that collate alike keep the order of their keys.
        std::vector<std::pair<std::string, std::string*>> keyed;
        keyed.reserve(keys.size());
        for (auto& key : keys) {
            const auto& display = gathered_.at(key).display;
            const auto slash = display.rfind('/');
            keyed.emplace_back(order_.key(slash == std::string::npos ? display : display.substr(slash + 1)), &key);
        }
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            if (const int c = a.first.compare(b.first)) return c < 0;
            return *a.second < *b.second;
        });
        TagList::Nodes nodes;
        nodes.reserve(keyed.size());
        for (const auto& entry : keyed) nodes.push_back(make(*entry.second));
        return nodes;
    }

private:
    std::shared_ptr<TagList::Node> make(const std::string& key) {
        auto& entry = gathered_.at(key);
        auto node = std::make_shared<TagList::Node>();
        node->path = entry.display;
        node->key = key;
        const auto slash = node->path.rfind('/');
        node->name = slash == std::string::npos ? node->path : node->path.substr(slash + 1);
        node->children = make(entry.children);
        for (const auto file : byFileName(entry.direct))
            node->files.push_back(std::make_shared<TagList::TaggedFile>(TagList::TaggedFile{paths_[file]}));
        const auto all = byFileName(entry.all);
        node->all.reserve(all.size());
        for (const auto file : all) node->all.push_back(paths_[file]);
        return node;
    }

    // By file name, then by path; each file once.
    std::vector<std::uint32_t> byFileName(std::vector<std::uint32_t>& files) {
        std::sort(files.begin(), files.end());
        files.erase(std::unique(files.begin(), files.end()), files.end());
        for (const auto file : files)
            if (fileKeys_[file].empty()) fileKeys_[file] = "k" + order_.key(paths_[file].filename().string());
        std::sort(files.begin(), files.end(), [&](std::uint32_t a, std::uint32_t b) {
            if (const int c = fileKeys_[a].compare(fileKeys_[b])) return c < 0;
            return paths_[a] < paths_[b];
        });
        return files;
    }

    std::unordered_map<std::string, Gathered>& gathered_;
    const std::vector<fs::path>& paths_;
    NameOrder order_;
    // Sort keys are made once per file: a tag of every note of a large folder has many files.
    std::vector<std::string> fileKeys_;
};

}  // namespace

std::vector<const TagList::Node*> TagList::Node::tree() const {
    std::vector<const Node*> out;
    std::function<void(const Node&)> visit = [&](const Node& node) {
        out.push_back(&node);
        for (const auto& child : node.children) visit(*child);
    };
    visit(*this);
    return out;
}

TagList::Nodes TagList::nodes(const std::vector<TovraCore::FileTags>& files, const fs::path& root) {
    // The same file named twice is one file.
    std::vector<fs::path> paths;
    std::unordered_map<std::string_view, std::uint32_t> numbers;
    std::unordered_map<std::string, Gathered> gathered;
    std::string prefix, key;
    for (const auto& item : files) {
        if (item.tags.empty()) continue;
        const auto [found, added] = numbers.emplace(item.path, static_cast<std::uint32_t>(paths.size()));
        if (added) paths.push_back(root / item.path);
        const auto file = found->second;
        for (const auto& tag : item.tags) {
            const auto parts = components(tag);
            if (parts.empty()) continue;  // only slashes
            prefix.clear();
            key.clear();
            Gathered* entry = nullptr;
            for (const auto part : parts) {
                if (!prefix.empty()) {
                    prefix += '/';
                    key += '/';
                }
                prefix += part;
                appendLower(key, part);
                entry = &gathered[key];
                if (entry->display.empty()) entry->display = prefix;
                addOnce(entry->all, file);
            }
            addOnce(entry->direct, file);
        }
    }
    std::vector<std::string> roots;
    for (const auto& [path, entry] : gathered) {
        const auto slash = path.rfind('/');
        if (slash == std::string::npos)
            roots.push_back(path);
        else
            gathered.at(path.substr(0, slash)).children.push_back(path);
    }
    return Builder(gathered, paths).make(roots);
}

std::shared_ptr<const TagList::Node> TagList::node(std::string_view path) const {
    const auto key = tagKey(path);
    if (key.empty()) return nullptr;
    // Pre-order, root by root: the first match as the group lists the tags.
    std::function<std::shared_ptr<const Node>(const std::shared_ptr<Node>&)> find =
        [&](const std::shared_ptr<Node>& node) -> std::shared_ptr<const Node> {
        if ((node->key.empty() ? tagKey(node->path) : node->key) == key) return node;
        for (const auto& child : node->children)
            if (auto found = find(child)) return found;
        return nullptr;
    };
    for (const auto& root : roots_)
        if (auto found = find(root)) return found;
    return nullptr;
}

}  // namespace tovra
