// FocusTrace.hpp - a line for every move of the keyboard focus, written only when
// TOVRA_TRACE_FOCUS names a file. What drives the program from outside (the end-to-end tests)
// reads it to know where the next key will land: which menu item is highlighted, whether a
// chooser's name field has the keyboard; and, on a line of its own, whether a highlighted menu
// item shows its check or radio mark.
#pragma once

#include <string>

typedef struct _GtkWidget GtkWidget;

namespace tovra::FocusTrace {

/// Follows every window of the process, present and future, when TOVRA_TRACE_FOCUS names a
/// file; does nothing otherwise. Call once GTK has started.
void startFromEnvironment();

/// How a line names `widget`: inside the menus, "menu " and the path of titles from the menu bar
/// ("menu File ▸ Export To ▸ HTML…"; a context menu's items alone, and the title of a submenu
/// that slid in as "‹ Size"); elsewhere its type and, where it shows one, its text ("GtkText",
/// "GtkButton “Cancel”"), a tooltip where the text is a symbol or a letter ("GtkButton (New Tab)").
std::string describe(GtkWidget* widget);

}  // namespace tovra::FocusTrace
