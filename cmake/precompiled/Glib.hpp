// GLib and giomm on top of the standard set, for the layers below the windows.
#pragma once
#include "Standard.hpp"
#if __has_include(<giomm.h>)
#include <giomm.h>
#endif
