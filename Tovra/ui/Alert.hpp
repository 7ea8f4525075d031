// Alert.hpp - the one way to tell or ask something in a dialog: a message, the text under it,
// buttons in order, the default one, and the answer.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class MessageDialog;
class Window;
}  // namespace Gtk

namespace tovra {

enum class AlertKind { warning, question };

/// A button: its title, the response it answers with (a GTK response or a number of the
/// caller's own), and whether what it does cannot be undone, which it then shows.
struct AlertButton {
    std::string title{};
    int response = 0;
    bool destructive = false;
};

/// What an alert says and offers, and where it shows.
struct AlertOptions {
    std::string message{};
    /// Under the message; none when empty.
    std::string detail{};
    /// In order; none: GTK's own OK button, answering Gtk::ResponseType::OK.
    std::vector<AlertButton> buttons{};
    /// The button Return chooses.
    std::optional<int> defaultResponse{};
    AlertKind kind = AlertKind::warning;
    /// Transient for this window when set.
    Gtk::Window* parent = nullptr;
    bool modal = true;
    /// Goes with `parent`, unanswered.
    bool closesWithParent = false;
};

/// The dialog of `options`, not shown yet, for an owner that keeps it and answers it itself:
/// dropping it closes it unanswered.
std::unique_ptr<Gtk::MessageDialog> makeAlert(const AlertOptions& options);
/// Closes a kept alert unanswered; safe inside its own signal, as it goes once that has returned.
void dismissAlert(std::unique_ptr<Gtk::MessageDialog> dialog);

/// Shows `options` in a dialog that looks after itself. Once a button is chosen or the dialog is
/// closed, `answered` gets the response (Gtk::ResponseType::DELETE_EVENT when closed), then the
/// dialog goes; one that goes with its parent first drops `answered` unanswered. Returns the
/// dialog, for content or signals of the caller's own, until then.
Gtk::MessageDialog& showAlert(const AlertOptions& options, std::function<void(int response)> answered = {});

}  // namespace tovra
