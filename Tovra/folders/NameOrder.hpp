// NameOrder.hpp - the order of names in file lists: the user's language, case ignored, numbers
// by their value ("Note 2" before "Note 10").
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tovra {

/// One collator for a listing: make sort keys once, then compare keys.
class NameOrder {
public:
    /// For the process's locale; the root order when the locale has no collation.
    NameOrder();
    ~NameOrder();
    NameOrder(const NameOrder&) = delete;
    NameOrder& operator=(const NameOrder&) = delete;

    /// The sort key of a name (any bytes; invalid UTF-8 sorts as U+FFFD). Keys compare as byte
    /// strings; names that differ only in case or width get equal keys.
    std::string key(std::string_view name) const;
    /// Negative, zero or positive, as `a` sorts before, with or after `b`. Never zero for
    /// different names: equal keys fall back to the bytes of the names.
    int compare(std::string_view a, std::string_view b) const;

private:
    struct Impl;  // the ICU collator, kept out of this header
    std::unique_ptr<Impl> impl_;
};

}  // namespace tovra
