// PageKinds.cpp
#include "web/PageKinds.hpp"

#include <algorithm>

namespace tovra::PageKinds {

namespace {

#define TOVRA_PAGE_KIND_LIST(direction, ...) constexpr std::string_view direction##Kinds[] = {__VA_ARGS__};
#include "web/PageKinds.inc"
#undef TOVRA_PAGE_KIND_LIST

bool listed(std::span<const std::string_view> kinds, std::string_view kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

}  // namespace

std::span<const std::string_view> toPage() { return toPageKinds; }
std::span<const std::string_view> fromPage() { return fromPageKinds; }
bool isToPage(std::string_view kind) { return listed(toPageKinds, kind); }
bool isFromPage(std::string_view kind) { return listed(fromPageKinds, kind); }

}  // namespace tovra::PageKinds
