// PageKindTypes.hpp - the two kinds of page message names: what the application sends to a
// page, and what a page posts. Only the generated table in web/PageKind.hpp makes them, from
// the one list the page is built against, so no other code can name a kind by its text.
#pragma once

#include <string_view>

namespace tovra {

struct PageKind;

/// A request the application sends to a page.
class ToPageKind {
public:
    constexpr std::string_view name() const { return name_; }
    friend constexpr bool operator==(ToPageKind, ToPageKind) = default;

private:
    friend struct PageKind;
    constexpr explicit ToPageKind(std::string_view name) : name_(name) {}
    std::string_view name_;
};

/// A message a page posts to the application.
class FromPageKind {
public:
    constexpr std::string_view name() const { return name_; }
    friend constexpr bool operator==(FromPageKind, FromPageKind) = default;
    friend bool operator==(std::string_view kind, FromPageKind known) { return kind == known.name_; }

private:
    friend struct PageKind;
    constexpr explicit FromPageKind(std::string_view name) : name_(name) {}
    std::string_view name_;
};

}  // namespace tovra
