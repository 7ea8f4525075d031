// PageKindTypes.hpp - the two kinds of page message names: what the application sends to a
// page, and what a page posts. The constants themselves are generated into web/PageKind.hpp.
#pragma once

#include <string_view>

namespace tovra {

/// A request the application sends to a page.
struct ToPageKind {
    std::string_view name;
};

/// A message a page posts to the application.
struct FromPageKind {
    std::string_view name;
    friend bool operator==(std::string_view kind, FromPageKind known) { return kind == known.name; }
};

}  // namespace tovra
