// LinkTarget.hpp - where a followed link leads: an address for the desktop, a local file, or
// nowhere. Display-free, so every link form can be checked without a window.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovra {

struct LinkTarget {
    enum class Kind {
        none,     // not a link we follow: no scheme, another scheme, or malformed
        address,  // a web or mail address
        file,     // a file or folder on this computer
    };
    Kind kind = Kind::none;
    /// `address`: the absolute address, encoded.
    std::string address;
    /// `file`: the standardized path; query and fragment are dropped. A name without an
    /// extension where nothing exists gets ".md".
    std::filesystem::path file;
    /// `file`: the fragment, percent-decoded (as written when it does not decode); none when
    /// empty or missing.
    std::optional<std::string> fragment;

    /// Resolves `href` against `folder`, the document's folder (none for an untitled
    /// document, where only links with a scheme or an absolute path resolve). Only "http",
    /// "https", "mailto" and "file" lead anywhere; a fragment alone leads nowhere here.
    static LinkTarget resolve(std::string_view href, const std::optional<std::filesystem::path>& folder);
};

}  // namespace tovra
