// KeyboardFocus.hpp - which widget a window's commands act on, and the keyboard given back once
// the menus close. Opening the menu bar or a menu moves GTK's keyboard focus into the menu; the
// widget that had the keyboard before still decides what Undo or a file command means.
#pragma once

typedef struct _GtkRoot GtkRoot;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace tovra::KeyboardFocus {

/// Starts following the keyboard focus of `window`, for as long as the window lives. Call it
/// before connecting anything else to the window's focus changes, so that they see the update.
///
/// GTK leaves the keyboard on a title of the menu bar once its menu closes, and gives it to a
/// title the pointer passes over, where typed keys open menus and choose items. A followed
/// window gives it back to the widget the menus took it from (to none when that widget went
/// from the screen). A menu of the bar that GTK opens in place of another while the pointer is
/// not over its title, as a press on an item of a submenu can make it do, is closed.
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
