// ConflictDialog.cpp
#include "editor/ConflictDialog.hpp"

#include <gtkmm.h>

#include <memory>

#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorList.hpp"
#include "editor/EditorWindow.hpp"
#include "ui/Alert.hpp"

namespace tovra {

namespace {

// Stands for "a sheet is attached": a second question goes application-modal instead.
constexpr const char* kDialogShown = "tovra-conflict-dialog-shown";

// Prefers the active window among the document's views, else the window of the first view. The
// result is null when there is no such window, when it is not visible, or when it already carries
// the dialog mark; ask then shows its alert without a parent.
Gtk::Window* parentFor(const MarkdownDocument& document) {
    std::shared_ptr<EditorController> chosen;
    for (const auto& view : document.views()) {
        auto controller = EditorList::of(view.get());
        if (controller && controller->window() && controller->window()->gtkWindow().is_active()) {
            chosen = controller;
            break;
        }
    }
    if (!chosen && !document.views().empty()) chosen = EditorList::of(document.views().front().get());
    if (!chosen || !chosen->window() || !chosen->window()->visible()) return nullptr;
    Gtk::Window& window = chosen->window()->gtkWindow();
    if (g_object_get_data(G_OBJECT(window.gobj()), kDialogShown)) return nullptr;
    return &window;
}

}  // namespace

void ConflictDialog::ask(MarkdownDocument& document, const ConflictQuestion& question,
                         std::function<void(std::optional<std::size_t>)> answered) {
    Gtk::Window* parent = parentFor(document);
    AlertOptions alert{.message = question.message, .detail = question.informative, .parent = parent,
                       .closesWithParent = true};
    // The response number of a button is its index, so the handler below can turn a response
    // straight back into an answer: with three buttons, responses 0 to 2 are answers.
    for (std::size_t i = 0; i < question.buttons.size(); ++i)
        alert.buttons.push_back({question.buttons[i], static_cast<int>(i), question.destructive == i});
    if (parent) g_object_set_data(G_OBJECT(parent->gobj()), kDialogShown, GINT_TO_POINTER(1));

    // Once, whether a button was chosen or the dialog went with its window.
    struct Pending {
        std::function<void(std::optional<std::size_t>)> answered;
        GObject* parent = nullptr;  // cleared by GLib when the window goes first
        ~Pending() { release(); }
        void release() {
            if (!parent) return;
            g_object_set_data(parent, kDialogShown, nullptr);
            // GLib holds the address of this member, so the registration has to go before the
            // Pending does; otherwise GLib would later write null into freed memory.
            g_object_remove_weak_pointer(parent, reinterpret_cast<gpointer*>(&parent));
            parent = nullptr;
        }
        void finish(std::optional<std::size_t> answer) {
            // The response and the hide signal both end here. Whichever comes first answers, and
            // the other finds the function empty.
            if (!answered) return;
            // The mark comes off before the callback runs, so a follow-up question asked from
            // inside it can attach to the same window.
            release();
            std::exchange(answered, nullptr)(answer);
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->answered = std::move(answered);
    if (parent) {
        pending->parent = G_OBJECT(parent->gobj());
        g_object_add_weak_pointer(pending->parent, reinterpret_cast<gpointer*>(&pending->parent));
    }
    const auto count = question.buttons.size();
    auto& dialog = showAlert(alert, [pending, count](int response) {
        std::optional<std::size_t> answer;
        // A response outside the button range, such as the negative ones GTK uses for a closed
        // dialog, leaves the answer empty.
        if (response >= 0 && static_cast<std::size_t>(response) < count) answer = static_cast<std::size_t>(response);
        pending->finish(answer);
    });
    dialog.signal_hide().connect([pending] { pending->finish(std::nullopt); });
}

}  // namespace tovra
