// SystemOpen.cpp - handing a file to its default application through GIO.
#include "sidebar/SystemOpen.hpp"

#include <gio/gio.h>

#include "platform/CHandle.hpp"
#include "platform/PathNames.hpp"

namespace tovra {

void openWithDefaultApplication(const std::filesystem::path& file) {
    // Through the content type's handler: an executable file is opened, never run.
    const CHandle<GFile, g_object_unref> handle(g_file_new_for_path(file.c_str()));
    const CHandle<char, g_free> uri(g_file_get_uri(handle.get()));
    GError* raw = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.get(), nullptr, &raw)) {
        const CHandle<GError, g_error_free> error(raw);
        g_warning("no application opens %s: %s", displayPath(file).c_str(), error ? error->message : "");
    }
}

}  // namespace tovra
