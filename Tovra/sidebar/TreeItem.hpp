// TreeItem.hpp - the items of the sidebar's lists: a row of the folder tree (the root folder's
// header or a node, the Tags group's header, a tag or a tagged note) and a heading of the outline. Items live as long as their node is shown, so
// the list keeps per-row state on them.
#pragma once

#include <giomm/liststore.h>
#include <glibmm/object.h>
#include <sigc++/signal.h>

#include <filesystem>
#include <memory>

#include "notes/TagList.hpp"

namespace tovra {

class FileNode;
class HeadingNode;

class TreeItem final : public Glib::Object {
public:
    enum class Kind { rootHeader, file, tagsHeader, tag, taggedFile };

    static Glib::RefPtr<TreeItem> create(Kind kind, std::shared_ptr<FileNode> node) {
        return Glib::make_refptr_for_instance<TreeItem>(new TreeItem(kind, std::move(node), nullptr, nullptr));
    }
    static Glib::RefPtr<TreeItem> tagsHeader() {
        return Glib::make_refptr_for_instance<TreeItem>(new TreeItem(Kind::tagsHeader, nullptr, nullptr, nullptr));
    }
    static Glib::RefPtr<TreeItem> tagRow(std::shared_ptr<const TagList::Node> tag) {
        return Glib::make_refptr_for_instance<TreeItem>(new TreeItem(Kind::tag, nullptr, std::move(tag), nullptr));
    }
    static Glib::RefPtr<TreeItem> taggedRow(std::shared_ptr<const TagList::TaggedFile> file) {
        return Glib::make_refptr_for_instance<TreeItem>(
            new TreeItem(Kind::taggedFile, nullptr, nullptr, std::move(file)));
    }

    const Kind kind;
    /// The root's header and file rows.
    const std::shared_ptr<FileNode> node;
    /// Tag rows.
    const std::shared_ptr<const TagList::Node> tag;
    /// Rows of notes under a tag.
    const std::shared_ptr<const TagList::TaggedFile> tagged;
    /// The node's path as the row's cell last showed it: a renamed node keeps its row.
    std::filesystem::path shownPath;
    /// Fills the bound cell, if any, from the item again.
    sigc::signal<void()> refill;

private:
    TreeItem(Kind kind, std::shared_ptr<FileNode> node, std::shared_ptr<const TagList::Node> tag,
             std::shared_ptr<const TagList::TaggedFile> tagged)
        : Glib::ObjectBase(typeid(TreeItem)),
          kind(kind),
          node(std::move(node)),
          tag(std::move(tag)),
          tagged(std::move(tagged)) {}
};

using TreeStore = Gio::ListStore<TreeItem>;

class HeadingItem final : public Glib::Object {
public:
    static Glib::RefPtr<HeadingItem> create(std::shared_ptr<HeadingNode> node) {
        return Glib::make_refptr_for_instance<HeadingItem>(new HeadingItem(std::move(node)));
    }

    const std::shared_ptr<HeadingNode> node;

private:
    explicit HeadingItem(std::shared_ptr<HeadingNode> node)
        : Glib::ObjectBase(typeid(HeadingItem)), node(std::move(node)) {}
};

using HeadingStore = Gio::ListStore<HeadingItem>;

}  // namespace tovra
