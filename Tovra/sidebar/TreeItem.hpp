// TreeItem.hpp - the items of the sidebar's lists: a row of the folder tree (the root folder's
// header or a node) and a heading of the outline. Items live as long as their node is shown, so
// the list keeps per-row state on them.
#pragma once

#include <giomm/liststore.h>
#include <glibmm/object.h>

#include <memory>

namespace tovra {

class FileNode;
class HeadingNode;

class TreeItem final : public Glib::Object {
public:
    enum class Kind { rootHeader, file };

    static Glib::RefPtr<TreeItem> create(Kind kind, std::shared_ptr<FileNode> node) {
        return Glib::make_refptr_for_instance<TreeItem>(new TreeItem(kind, std::move(node)));
    }

    const Kind kind;
    const std::shared_ptr<FileNode> node;

private:
    TreeItem(Kind kind, std::shared_ptr<FileNode> node)
        : Glib::ObjectBase(typeid(TreeItem)), kind(kind), node(std::move(node)) {}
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
