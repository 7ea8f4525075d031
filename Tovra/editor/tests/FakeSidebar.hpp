// FakeSidebar.hpp - a sidebar that keeps its state in plain fields and records the calls the
// window makes, with boxes for its two columns.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/SidebarPort.hpp"

namespace tovra::test {

class FakeSidebar final : public SidebarPort {
public:
    FakeSidebar() {
        sidebarBox->append(*filter);
        listBox->append(*listRow);
    }

    void setEditor(const std::weak_ptr<WindowContext>&, WindowColumns&) override { calls.push_back("setEditor"); }
    Gtk::Widget& view() override { return *sidebarBox; }
    Gtk::Widget& listView() override { return *listBox; }

    SidebarMode mode() const override { return mode_; }
    void show(SidebarMode m, bool persist) override {
        mode_ = m == SidebarMode::files && !query.empty() ? SidebarMode::search : m;
        calls.push_back(std::string("show ") + name(mode_) + (persist ? " persist" : ""));
    }
    const std::optional<std::filesystem::path>& root() const override { return unavailable ? noRoot_ : root_; }
    std::optional<std::filesystem::path> selectedFolder() const override { return root_; }
    bool explicitRoot() const override { return explicit_; }
    void setExplicitRoot(bool chosen) override { explicit_ = chosen; }
    void setRoot(const std::optional<std::filesystem::path>& folder, bool reselect) override {
        root_ = folder;
        calls.push_back(std::string("setRoot") + (reselect ? " reselect" : ""));
    }
    void refreshRoot() override { calls.push_back("refreshRoot"); }

    FileView fileView() const override { return fileView_; }
    void setFileView(FileView v) override { fileView_ = v; }
    bool notesListVisible() const override { return listVisible_; }
    void setNotesListVisible(bool visible) override { listVisible_ = visible; }

    void documentChanged() override { calls.push_back("documentChanged"); }
    void listRoot() override { calls.push_back("listRoot"); }
    void clearList() override { calls.push_back("clearList"); }
    void reloadListIfStale(bool) override { calls.push_back("reloadListIfStale"); }
    void reloadTree() override { calls.push_back("reloadTree"); }
    void restoreTreeState() override {}
    void revealDocument(bool) override {}
    void revealTags() override { calls.push_back("revealTags"); }
    void refreshTagsIfStale(bool) override {}
    void markSection(std::uint64_t at, bool, bool) override {
        if (marked) marked(at);
    }
    void outlineChanged(const std::vector<OutlineHeading>& headings,
                        const std::optional<std::vector<std::uint64_t>>& starts) override {
        if (outlined) outlined(headings, starts);
    }

    bool searchQueryEmpty() const override { return query.empty(); }
    void clearSearch() override {
        query.clear();
        if (mode_ == SidebarMode::search) mode_ = SidebarMode::files;
        calls.push_back("clearSearch");
    }

    bool hasFocus() const override { return filter->has_focus(); }
    bool fileListHasFocus() const override { return listRow->has_focus(); }
    bool listHasFocus() const override { return listRow->has_focus(); }
    void focusFileList() override { listRow->grab_focus(); }
    void focusSearchField() override {
        filter->grab_focus();
        calls.push_back("focusSearchField");
    }

    std::optional<std::string> rootBookmark() const override { return bookmark; }
    void setRootBookmark(const std::optional<std::string>& b) override { bookmark = b; }
    std::optional<std::string> rootIdentity() const override { return identity; }
    void setRootIdentity(const std::optional<std::string>& i) override { identity = i; }

    std::string listTitle() const override { return title; }
    std::string listCount() const override { return count; }
    bool isRenaming() const override { return renaming; }
    std::optional<FileUndo> fileUndo() const override { return undo; }
    void undoFileOperation(bool redo) override { calls.push_back(redo ? "redoFile" : "undoFile"); }
    void showTag(const std::string& tag) override { calls.push_back("showTag " + tag); }
    void searchFolder(const std::string& text) override { calls.push_back("searchFolder " + text); }

    static const char* name(SidebarMode m) {
        return m == SidebarMode::files ? "files" : m == SidebarMode::outline ? "outline" : "search";
    }

    // The window's widget tree owns them once they are in its columns.
    Gtk::Box* sidebarBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    Gtk::Box* listBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    Gtk::Entry* filter = Gtk::make_managed<Gtk::Entry>();
    Gtk::Button* listRow = Gtk::make_managed<Gtk::Button>("note");
    std::string query;
    std::vector<std::string> calls;
    // What the window tells the outline.
    std::function<void(std::uint64_t)> marked;
    std::function<void(const std::vector<OutlineHeading>&, const std::optional<std::vector<std::uint64_t>>&)> outlined;
    std::optional<std::string> bookmark, identity;
    std::string title, count;
    bool renaming = false;
    std::optional<FileUndo> undo;
    SidebarMode mode_ = SidebarMode::files;
    std::optional<std::filesystem::path> root_;
    // The chosen folder is unavailable: it stays chosen while the tree has no root.
    bool unavailable = false;
    std::optional<std::filesystem::path> noRoot_;
    bool explicit_ = false;
    FileView fileView_ = FileView::tree;
    bool listVisible_ = true;
};

}  // namespace tovra::test
