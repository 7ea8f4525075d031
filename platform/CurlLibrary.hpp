// CurlLibrary.hpp - libcurl, opened when the first transfer or address needs it.
#pragma once

#include <curl/curl.h>

namespace tovra {

/// The libcurl functions the transfers use, from the library opened on first use: a launch that
/// sends nothing maps neither libcurl nor the TLS, LDAP and SSH libraries it brings, and its
/// start does not wait for them to load.
struct CurlLibrary {
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_multi_wakeup) multi_wakeup;
    decltype(&curl_url) url;
    decltype(&curl_url_set) url_set;
    decltype(&curl_url_get) url_get;
    decltype(&curl_url_cleanup) url_cleanup;
    decltype(&curl_free) free;

    /// The library with its global set-up done, opened by the first call from any thread; none
    /// when it can't be opened (said once in the log).
    static const CurlLibrary* get();
};

}  // namespace tovra
