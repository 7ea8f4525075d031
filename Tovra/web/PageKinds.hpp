// PageKinds.hpp - the message kinds between the application and the editor page, from the one
// list the page is built against.
#pragma once

#include <span>
#include <string_view>

#include "web/PageKindTypes.hpp"

namespace tovra::PageKinds {

/// Kinds of the requests the application sends to a page.
std::span<const ToPageKind> toPage();
/// Kinds of the messages a page posts to the application.
std::span<const FromPageKind> fromPage();

/// Whether a kind's text, as it crosses the bridge, is on the list.
bool isToPage(std::string_view kind);
bool isFromPage(std::string_view kind);

}  // namespace tovra::PageKinds
