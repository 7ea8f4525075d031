// TextProperty.hpp - a text property of a GObject, as tests read a label's text or an alert's
// message.
#pragma once

#include <glib-object.h>

#include <string>

namespace tovra::test {

/// The string property `name` of `object`; empty when it is unset.
inline std::string textProperty(gpointer object, const char* name) {
    gchar* value = nullptr;
    g_object_get(object, name, &value, nullptr);
    std::string text = value ? value : "";
    g_free(value);
    return text;
}

}  // namespace tovra::test
