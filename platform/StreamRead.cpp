// StreamRead.cpp
#include "platform/StreamRead.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <memory>

namespace tovra {

namespace {

// Gathers a stream into one string through a chain of asynchronous reads. readStream() fills a
// Reading, next() starts one read and lends the Reading to GIO as callback data, and the callback
// takes it back, adds the piece and either calls done or starts the next read. A single owner
// moves along that chain, so wherever it ends the Reading is destroyed after done returns, which
// closes the stream.
constexpr std::size_t kPiece = 65'536;

struct Reading {
    GInputStream* stream = nullptr;
    GCancellable* cancel = nullptr;
    std::size_t limit = 0;
    std::string bytes;
    std::function<void(std::optional<std::string>)> done;
    Reading() = default;
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    ~Reading() {
        // Closing a pipe the writer still holds open does not wait on the writer.
        g_input_stream_close_async(stream, G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
        // The pending close keeps its own reference to the stream.
        g_object_unref(stream);
        if (cancel) g_object_unref(cancel);
    }
};

void next(std::unique_ptr<Reading> reading) {
    // One byte past the limit is enough to know the stream is too long.
    const std::size_t want = std::min(kPiece, reading->limit - reading->bytes.size() + 1);
    // Released before the call: from here on the callback owns the Reading.
    Reading* raw = reading.release();
    g_input_stream_read_bytes_async(raw->stream, want, G_PRIORITY_DEFAULT, raw->cancel,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Reading> reading(static_cast<Reading*>(data));
            GBytes* piece = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr);
            if (!piece) return reading->done(std::nullopt);
            gsize size = 0;
            const auto* at = static_cast<const char*>(g_bytes_get_data(piece, &size));
            if (size > 0) reading->bytes.append(at, size);
            g_bytes_unref(piece);
            // An empty piece means the end. With a limit of 10, a ten-byte stream is delivered
            // once a last request for 1 byte finds nothing; an eleventh byte fails the check
            // below.
            if (size == 0) return reading->done(std::move(reading->bytes));
            if (reading->bytes.size() > reading->limit) return reading->done(std::nullopt);
            next(std::move(reading));
        },
        raw);
}

}  // namespace

void readStream(GInputStream* stream, std::size_t limit, GCancellable* cancel,
                std::function<void(std::optional<std::string>)> done) {
    auto reading = std::make_unique<Reading>();
    reading->stream = stream;
    reading->cancel = cancel ? G_CANCELLABLE(g_object_ref(cancel)) : nullptr;
    reading->limit = limit;
    reading->done = std::move(done);
    next(std::move(reading));
}

}  // namespace tovra
