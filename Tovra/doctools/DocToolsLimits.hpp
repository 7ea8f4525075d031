// DocToolsLimits.hpp - the bounds of one document-tool run: what a snapshot walks and reads.
// Tests shrink them to reach each edge with a small folder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tovra {

struct DocToolsLimits {
    /// Items the folder inventory walks; meeting one more stops the walk as incomplete.
    std::size_t inventoryItems = 50000;
    /// Documents read for one run.
    std::size_t documents = 2000;
    /// A further document is read only while the bytes read so far stay below this; the one
    /// that crosses the line is still read.
    std::uint64_t totalBytes = 33554432;
    /// The largest document, in bytes (open text in UTF-8 or encoded, or the file on disk);
    /// exactly this size passes.
    std::uint64_t documentBytes = 2097152;
    /// Characters taken from an open text: one more than a usable document can hold, so that a
    /// cut text is always refused as too large.
    std::uint64_t openTextChars = 2097153;
};

}  // namespace tovra
