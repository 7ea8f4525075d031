#include <glib.h>

#include "platform/ReadFile.hpp"
#include "settings/Defaults.hpp"
