// Any journal file either is refused or reads back the same after it is written again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "storage/Journal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto entry = tovra::parseJournalEntry(text);
    if (!entry) return 0;
    const auto again = tovra::parseJournalEntry(tovra::journalEntryJSON(*entry));
    if (!again || *again != *entry) std::abort();
    return 0;
}
