// AlertQueueTest.cpp - alerts as message dialogs under a private X server: one at a time, the
// chosen button reported, Escape taken as the last button.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/AlertQueue.hpp"
#include "testing/MainLoop.hpp"

using namespace tovra;
using namespace tovra::test;

namespace {

// The message dialogs on screen.
std::vector<GtkMessageDialog*> shownDialogs() {
    // The toplevel list belongs to GTK and is not released, but each item fetched from it carries
    // a reference that is. The pointers returned hold none, so callers fetch the dialogs afresh
    // instead of keeping them across an answer.
    std::vector<GtkMessageDialog*> out;
    GListModel* windows = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
        auto* window = static_cast<GtkWidget*>(g_list_model_get_item(windows, i));
        if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(window)) out.push_back(GTK_MESSAGE_DIALOG(window));
        g_object_unref(window);
    }
    return out;
}

std::string textOf(GtkMessageDialog* dialog) {
    // The property arrives as a copy to be freed; a null text reads as empty.
    gchar* text = nullptr;
    g_object_get(dialog, "text", &text, nullptr);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

}  // namespace

TEST(AlertQueue, ShowsOneAlertAtATimeAndReportsTheButton) {
    gtk_init();
    auto application = Gtk::Application::create("org.tovra.AlertQueueTest", Gio::Application::Flags::NON_UNIQUE);
    std::vector<std::size_t> answers;
    {
        AlertQueue alerts(application);
        // All three are queued before the loop runs, yet only the first may show; each later one
        // waits for the answer before it.
        alerts.show({"First", "Why", {"Open Settings", "Cancel"}}, [&](std::size_t b) { answers.push_back(b); });
        alerts.show({"Second", "", {}}, [&](std::size_t b) { answers.push_back(b); });
        alerts.show({"Third", "", {"Open Settings", "Cancel"}}, [&](std::size_t b) { answers.push_back(b); });

        ASSERT_TRUE(pumpUntil([] { return shownDialogs().size() == 1; }));
        EXPECT_EQ(textOf(shownDialogs()[0]), "First");
        // The response number is the index of the button, so 0 reports "Open Settings".
        gtk_dialog_response(GTK_DIALOG(shownDialogs()[0]), 0);
        ASSERT_TRUE(pumpUntil([] { return shownDialogs().size() == 1 && textOf(shownDialogs()[0]) == "Second"; }));
        gtk_dialog_response(GTK_DIALOG(shownDialogs()[0]), 0);
        ASSERT_TRUE(pumpUntil([] { return shownDialogs().size() == 1 && textOf(shownDialogs()[0]) == "Third"; }));
        // The response GTK gives when a dialog is closed, not a button index. With two buttons it
        // must be reported as 1.
        gtk_dialog_response(GTK_DIALOG(shownDialogs()[0]), GTK_RESPONSE_DELETE_EVENT);
        ASSERT_TRUE(pumpUntil([] { return shownDialogs().empty(); }));
        EXPECT_EQ(answers, (std::vector<std::size_t>{0, 0, 1})) << "closing is the last button";

        // Left unanswered on purpose, so that the queue is destroyed with a dialog still on
        // screen.
        alerts.show({"Left open", "", {}}, [&](std::size_t b) { answers.push_back(b); });
        ASSERT_TRUE(pumpUntil([] { return shownDialogs().size() == 1; }));
    }
    // The queue went first: the answer reaches no one.
    gtk_dialog_response(GTK_DIALOG(shownDialogs()[0]), 0);
    pumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(answers.size(), 3u);
}
