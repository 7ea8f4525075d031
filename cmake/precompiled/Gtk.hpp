// gtkmm and WebKit on top of the GLib set, for the windows and their tests.
#pragma once
#include "Glib.hpp"
#if __has_include(<gtkmm.h>)
#include <gtkmm.h>
#endif
#if __has_include(<webkit/webkit.h>)
#include <webkit/webkit.h>
#endif
