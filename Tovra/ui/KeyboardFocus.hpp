// KeyboardFocus.hpp - which widget a window's commands act on. Opening the menu bar or a menu
// moves GTK's keyboard focus into the menu, and it stays on the menu bar once an item was chosen;
// the widget that had the keyboard before still decides what Undo or a file command means.
#pragma once

typedef struct _GtkRoot GtkRoot;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace tovra::KeyboardFocus {

/// Starts following the keyboard focus of `window`, for as long as the window lives. Call it
/// before connecting anything else to the window's focus changes, so that they see the update.
void follow(GtkWindow* window);

/// The widget with the keyboard in `root`; while the menu bar or a menu holds it, the widget that
/// had it before they took it (null when none had it). A window that is not followed answers
/// with its plain focus.
GtkWidget* of(GtkRoot* root);

/// Whether `widget`, or a widget inside it, has the keyboard as `of` answers.
bool within(GtkWidget* widget);

/// The text field (an editable or a text view) that has the keyboard as `of` answers, while it
/// still shows: what Undo, Cut, Copy, Paste and Select All act on, from a key or from the
/// menus. Null when none.
GtkWidget* field(GtkRoot* root);

}  // namespace tovra::KeyboardFocus
