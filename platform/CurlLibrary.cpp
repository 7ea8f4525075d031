// CurlLibrary.cpp - libcurl opened with dlopen, once.
#include "platform/CurlLibrary.hpp"

#include <glib.h>

#include <mutex>

#include "platform/DynamicLibrary.hpp"

namespace tovra {
namespace {

// The name the headers' library is installed under; its interface has kept this number since 2006.
constexpr const char* kLibrary = "libcurl.so.4";

// Fills one table of libcurl function pointers and runs the library's global set-up, returning
// null if either fails. CurlLibrary::get() is the way in and runs this once, so callers share the
// same table or the same null.
const CurlLibrary* open() {
    DynamicLibrary opened(kLibrary);
    // Static because callers keep the returned pointer. The functions stay valid after `opened`
    // goes out of scope, since DynamicLibrary never closes its handle.
    static CurlLibrary library;
    opened.bind(library.easy_init, "curl_easy_init");
    opened.bind(library.easy_cleanup, "curl_easy_cleanup");
    opened.bind(library.easy_setopt, "curl_easy_setopt");
    opened.bind(library.easy_getinfo, "curl_easy_getinfo");
    opened.bind(library.easy_perform, "curl_easy_perform");
    opened.bind(library.easy_strerror, "curl_easy_strerror");
    opened.bind(library.slist_append, "curl_slist_append");
    opened.bind(library.slist_free_all, "curl_slist_free_all");
    opened.bind(library.multi_init, "curl_multi_init");
    opened.bind(library.multi_cleanup, "curl_multi_cleanup");
    opened.bind(library.multi_add_handle, "curl_multi_add_handle");
    opened.bind(library.multi_remove_handle, "curl_multi_remove_handle");
    opened.bind(library.multi_perform, "curl_multi_perform");
    opened.bind(library.multi_info_read, "curl_multi_info_read");
    opened.bind(library.multi_poll, "curl_multi_poll");
    opened.bind(library.multi_wakeup, "curl_multi_wakeup");
    opened.bind(library.url, "curl_url");
    opened.bind(library.url_set, "curl_url_set");
    opened.bind(library.url_get, "curl_url_get");
    opened.bind(library.url_cleanup, "curl_url_cleanup");
    opened.bind(library.free, "curl_free");
    // Needed only here, so it stays out of the shared table.
    decltype(&curl_global_init) init = nullptr;
    opened.bind(init, "curl_global_init");
    // Must precede the call through init: a missing symbol leaves its pointer null, and complete()
    // covers all the binds above.
    if (!opened.complete()) return nullptr;
    if (init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        g_warning("%s could not be set up", kLibrary);
        return nullptr;
    }
    return &library;
}

}  // namespace

const CurlLibrary* CurlLibrary::get() {
    static std::once_flag once;
    static const CurlLibrary* library = nullptr;
    // Threads that arrive during the first call wait until open() returns. A null result is kept
    // as well, so a failed open is not tried again in this process.
    std::call_once(once, [] { library = open(); });
    return library;
}

}  // namespace tovra
