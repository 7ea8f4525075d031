// StreamRead.hpp - reading a stream another program writes (a clipboard, a drop) into memory
// without waiting on it, and never past a size limit.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

typedef struct _GInputStream GInputStream;
typedef struct _GCancellable GCancellable;

namespace tovra {

/// Reads `stream` to its end in pieces on the main loop and stops as soon as more than `limit`
/// bytes have come, without reading the rest. Takes the stream and closes it. `done` runs once:
/// with the bytes, or with nothing on a read error, a longer stream or when `cancel` (may be
/// null) is cancelled.
void readStream(GInputStream* stream, std::size_t limit, GCancellable* cancel,
                std::function<void(std::optional<std::string>)> done);

}  // namespace tovra
