// CurlLibrary.cpp - libcurl opened with dlopen, once.
#include "platform/CurlLibrary.hpp"

#include <dlfcn.h>
#include <glib.h>

#include <mutex>
#include <type_traits>

namespace tovra {
namespace {

// The name the headers' library is installed under; its interface has kept this number since 2006.
constexpr const char* kLibrary = "libcurl.so.4";

const CurlLibrary* open() {
    void* handle = ::dlopen(kLibrary, RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        g_warning("%s can't be opened: %s", kLibrary, ::dlerror());
        return nullptr;
    }
    static CurlLibrary library;
    bool complete = true;
    const auto bind = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
        complete = complete && function;
    };
    bind(library.easy_init, "curl_easy_init");
    bind(library.easy_cleanup, "curl_easy_cleanup");
    bind(library.easy_setopt, "curl_easy_setopt");
    bind(library.easy_getinfo, "curl_easy_getinfo");
    bind(library.easy_perform, "curl_easy_perform");
    bind(library.easy_strerror, "curl_easy_strerror");
    bind(library.slist_append, "curl_slist_append");
    bind(library.slist_free_all, "curl_slist_free_all");
    bind(library.multi_init, "curl_multi_init");
    bind(library.multi_cleanup, "curl_multi_cleanup");
    bind(library.multi_add_handle, "curl_multi_add_handle");
    bind(library.multi_remove_handle, "curl_multi_remove_handle");
    bind(library.multi_perform, "curl_multi_perform");
    bind(library.multi_info_read, "curl_multi_info_read");
    bind(library.multi_poll, "curl_multi_poll");
    bind(library.multi_wakeup, "curl_multi_wakeup");
    bind(library.url, "curl_url");
    bind(library.url_set, "curl_url_set");
    bind(library.url_get, "curl_url_get");
    bind(library.url_cleanup, "curl_url_cleanup");
    bind(library.free, "curl_free");
    // An older libcurl than the headers lacks some: nothing is sent rather than calling a hole.
    if (!complete) {
        g_warning("%s lacks functions this program calls", kLibrary);
        return nullptr;
    }
    using GlobalInit = decltype(&curl_global_init);
    const auto init = reinterpret_cast<GlobalInit>(::dlsym(handle, "curl_global_init"));
    if (!init || init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        g_warning("%s could not be set up", kLibrary);
        return nullptr;
    }
    // Kept open for the program's life: transfers may run until it exits.
    return &library;
}

}  // namespace

const CurlLibrary* CurlLibrary::get() {
    static std::once_flag once;
    static const CurlLibrary* library = nullptr;
    std::call_once(once, [] { library = open(); });
    return library;
}

}  // namespace tovra
