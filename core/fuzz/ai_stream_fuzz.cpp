// Feeds random chunks to the AI stream reader for every kind of source, then asks for its
// text, usage and outcome. The first bytes choose the source and status; the rest is split
// into chunks whose lengths also come from the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ai/ai_stream.hpp"

using namespace tovra::core;

namespace {

std::unique_ptr<AiStream> make_stream(std::uint8_t selector, std::uint8_t status_byte) {
    static constexpr std::uint16_t kStatuses[] = {200, 200, 201, 401, 429, 500, 529, 0};
    const std::uint16_t status = kStatuses[status_byte % 8];
    switch (selector % 4) {
        case 0: return std::make_unique<AiStream>(AiProtocol::openAi, status);
        case 1: return std::make_unique<AiStream>(AiProtocol::anthropic, status);
        case 2: return std::unique_ptr<AiStream>(new AiStream(AiStream::tool(AiTool::claude)));
        default: return std::unique_ptr<AiStream>(new AiStream(AiStream::tool(AiTool::codex)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    auto stream = make_stream(data[0], data[1]);
    const std::uint8_t chunking = data[2];
    data += 3;
    size -= 3;
    std::size_t step = 0;
    while (size > 0) {
        // Chunk sizes vary with the position so every split pattern is reachable.
        const std::size_t len = std::min<std::size_t>(size, 1 + (chunking + step * 7) % 61);
        const bool changed = stream->feed(ByteView(data, len));
        const std::string text = stream->text();
        if (!changed && step == 0 && !text.empty()) __builtin_trap();  // text appeared without a change
        data += len;
        size -= len;
        ++step;
    }
    (void)stream->usage();
    const AiAnswer first = stream->finish();
    if (!(stream->finish() == first)) __builtin_trap();  // finish must be repeatable
    return 0;
}
