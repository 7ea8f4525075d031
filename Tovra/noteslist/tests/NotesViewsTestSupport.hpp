// NotesViewsTestSupport.hpp - for the notes views' tests: GTK on the private X server, a settings
// store, the shared notes state on the real main loop and workers, and widget lookups.
#pragma once

#include <gtkmm.h>
#include <gtkmm/init.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/MarkdownDocument.hpp"
#include "notes/NoteLists.hpp"
#include "platform/Clock.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Scheduler.hpp"
#include "settings/Defaults.hpp"
#include "testing/MainLoop.hpp"
#include "testing/TempDir.hpp"
#include "testing/XTestInput.hpp"

namespace tovra::test {

inline void ensureGtk() {
    static const bool ready = [] {
        gtk_init();
        Gtk::init_gtkmm_internals();
        return true;
    }();
    (void)ready;
}

/// Every widget below `widget` (itself first) that `want` accepts.
inline std::vector<GtkWidget*> findWidgets(GtkWidget* widget, const std::function<bool(GtkWidget*)>& want) {
    std::vector<GtkWidget*> out;
    if (want(widget)) out.push_back(widget);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        auto more = findWidgets(child, want);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

inline std::vector<GtkWidget*> ofType(GtkWidget* widget, GType type) {
    return findWidgets(widget, [type](GtkWidget* w) { return G_TYPE_CHECK_INSTANCE_TYPE(w, type); });
}

/// The labels of a menu model, sections flattened, with each item's accelerator when it has one.
inline std::vector<std::string> menuLabels(GMenuModel* menu) {
    std::vector<std::string> out;
    for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
        if (GMenuModel* section = g_menu_model_get_item_link(menu, i, G_MENU_LINK_SECTION)) {
            auto more = menuLabels(section);
            out.insert(out.end(), more.begin(), more.end());
            g_object_unref(section);
            continue;
        }
        gchar* label = nullptr;
        gchar* accel = nullptr;
        g_menu_model_get_item_attribute(menu, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
        g_menu_model_get_item_attribute(menu, i, "accel", "s", &accel);
        out.push_back(std::string(label ? label : "") + (accel ? std::string(" [") + accel + "]" : ""));
        g_free(label);
        g_free(accel);
    }
    return out;
}

/// A settings store, the shared notes state and real folders.
class NotesViewsTest : public ::testing::Test {
protected:
    // Before the widgets the tests keep as members.
    NotesViewsTest() { ensureGtk(); }

    void SetUp() override {
        ensureGtk();
        defaults = std::make_unique<Defaults>(config.path() / "settings.json", scheduler,
                                              Defaults::Options{std::chrono::milliseconds(0), false});
        NoteListServices services{*defaults, queue, scheduler, clock};
        services.documentFor = [this](const std::filesystem::path& file) -> std::shared_ptr<MarkdownDocument> {
            const auto found = documents.find(file);
            return found == documents.end() ? nullptr : found->second;
        };
        lists = std::make_unique<NoteLists>(std::move(services));
    }
    void TearDown() override {
        windows.clear();
        pumpFor(std::chrono::milliseconds(20));
    }

    /// Shows `child` in a new window of the given size and waits until it is mapped.
    Gtk::Window& show(Gtk::Widget& child, int width = 320, int height = 600) {
        auto& window = *windows.emplace_back(std::make_unique<Gtk::Window>());
        window.set_default_size(width, height);
        window.set_child(child);
        window.present();
        EXPECT_TRUE(pumpUntil([&] { return child.get_mapped() && child.get_height() > 0; }));
        return window;
    }

    TempDir config;
    TempDir files;
    const MainQueue queue;
    GLibScheduler scheduler;
    SystemClock clock;
    std::unique_ptr<Defaults> defaults;
    /// The documents the lists find open, by file.
    std::map<std::filesystem::path, std::shared_ptr<MarkdownDocument>> documents;
    std::unique_ptr<NoteLists> lists;
    std::vector<std::unique_ptr<Gtk::Window>> windows;
};

}  // namespace tovra::test
