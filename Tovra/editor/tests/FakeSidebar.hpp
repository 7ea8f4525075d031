// FakeSidebar.hpp - a sidebar that keeps its state in plain fields and records the calls the
// window makes, with boxes for its two columns; and the feature that gives a window one.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/PageOutline.hpp"
#include "editor/SidebarPort.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFeature.hpp"

namespace tovra::test {

// Lets a window run without the real sidebar: queries are answered from public fields a test can
// set or read, and many of the calls the window makes are appended to one list as short words, in
// order. Some setters and empty overrides leave no word there. The feature below owns the fake,
// offers it to the window as its SidebarPort and passes the page outline's signals to the two
// callbacks. A test that keeps a raw pointer to the fake must not use it after the feature is
// gone.
class FakeSidebar final : public SidebarPort {
public:
    FakeSidebar() {
        // The entry and the button give the focus methods below real widgets to ask, which can
        // hold focus only once the boxes are in a window.
        sidebarBox->append(*filter);
        listBox->append(*listRow);
    }

    void setEditor(const std::weak_ptr<WindowContext>&, WindowColumns&) override { calls.push_back("setEditor"); }
    Gtk::Widget& view() override { return *sidebarBox; }
    Gtk::Widget& listView() override { return *listBox; }

    SidebarMode mode() const override { return mode_; }
    void show(SidebarMode m, bool persist) override {
        // A query left in place turns a request for files into search: with query "plan",
        // show(files, true) records "show search persist". The word recorded is the mode reached,
        // not the one asked for.
        mode_ = m == SidebarMode::files && !query.empty() ? SidebarMode::search : m;
        calls.push_back(std::string("show ") + name(mode_) + (persist ? " persist" : ""));
    }
    // Returns a reference, so the missing root has to be a member too; a temporary would be gone
    // before the caller read it. selectedFolder() still gives root_ while unavailable is set.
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

    bool searchQueryEmpty() const override { return query.empty(); }
    void clearSearch() override {
        query.clear();
        // Only search falls back to files; an outline stays up. The mode is set directly, so calls
        // gets "clearSearch" and no "show files".
        if (mode_ == SidebarMode::search) mode_ = SidebarMode::files;
        calls.push_back("clearSearch");
    }

    bool hasFocus() const override { return filter->has_focus(); }
    bool fileListHasFocus() const override { return listRow->has_focus(); }
    // One button stands for the list, so this and fileListHasFocus() give the same answer.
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
    // What the window's page outline tells it (FakeSidebarFeature).
    std::function<void(std::uint64_t)> marked;
    // Left empty, the outline's news is dropped: the feature tests each callback before calling
    // it, since calling an empty std::function throws.
    std::function<void(const std::vector<OutlineHeading>&, const std::optional<std::vector<std::uint64_t>>&)> outlined;
    std::optional<std::string> bookmark, identity;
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

/// Offers its fake sidebar to the window and passes the page's outline and caret on to it, as
/// the application's sidebar feature does.
class FakeSidebarFeature final : public WindowFeature {
public:
    FakeSidebarFeature(WindowContext& context, std::unique_ptr<FakeSidebar> sidebar)
        : WindowFeature(context), sidebar_(std::move(sidebar)) {
        // Reads the member, because the parameter is empty after the move. The context gets a
        // reference to the fake, which lives as long as this feature.
        context.provide<SidebarPort>(*sidebar_);
        auto* outline = context.find<PageOutline>();
        if (!outline) return;
        connections_.push_back(outline->outlineChanged.connect(
            [this](const std::vector<OutlineHeading>& headings, const PageOutline::Starts& starts) {
                // Looked up at each signal, so a test can set the callback after the window is
                // made.
                if (sidebar_->outlined) sidebar_->outlined(headings, starts);
            }));
        connections_.push_back(outline->caretMoved.connect([this](std::uint64_t at) {
            if (sidebar_->marked) sidebar_->marked(at);
        }));
    }
    ~FakeSidebarFeature() override {
        // The slots capture this, and sigc++ does not track a lambda's captures, so a later signal
        // would reach a destroyed feature.
        for (auto& connection : connections_) connection.disconnect();
    }
    void install(WindowKinds&, Gio::ActionMap&) override {}

private:
    std::unique_ptr<FakeSidebar> sidebar_;
    std::vector<sigc::connection> connections_;
};

/// Gives each window made from now on the fake sidebar `make` returns.
inline WindowFeatureMaker fakeSidebarFeature(std::function<std::unique_ptr<FakeSidebar>()> make) {
    // The maker runs once for each window, so it has to return a new fake each time, and never
    // null, as the constructor dereferences it.
    return [make = std::move(make)](WindowContext& window) -> std::shared_ptr<WindowFeature> {
        return std::make_shared<FakeSidebarFeature>(window, make());
    };
}

}  // namespace tovra::test
