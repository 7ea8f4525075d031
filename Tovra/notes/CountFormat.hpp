// CountFormat.hpp - numbers in the texts of the search results: grouped for the user's locale,
// and messages whose wording follows a count ("1 Result", "3 Results").
#pragma once

#include <cstdint>
#include <string>

namespace tovra {

/// `value` in the decimal style of the user's locale, digits grouped ("12,345").
std::string groupedNumber(std::uint64_t value);

/// The message `english` (its English text is its key, holding one "%llu") for `count`, in the
/// interface language, the number in plain digits. A translation may be an ICU plural message
/// whose argument 0 is the count and argument 1 its digits; English keys that have one get
/// their singular form too.
std::string countText(const char* english, std::uint64_t count);

}  // namespace tovra
