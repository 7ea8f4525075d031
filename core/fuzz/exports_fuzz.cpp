// Feeds random argument buffers to the exports that take them: every outcome must be a status,
// never a crash, a leak or a fault that escapes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ffi/buffer.hpp"
#include "tovra_core.h"

using tovra::core::ffi::make_buffer;
using tovra::core::ffi::release_buffer;

namespace {

// Takes the status by reference, so it sees what the export wrote while the second argument was
// evaluated. It frees both buffers and zeroes the status, because exports leave it alone on
// success and an old code would look like a new failure.
void check(CoreCallStatus& status, CoreBuffer result) {
    if (status.code < 0 || status.code > 2) std::abort();
    // A failed call must not hand out a result as well, since a caller who sees the error would
    // never free it.
    if (status.code != 0 && (result.data || result.len)) std::abort();
    release_buffer(status.errorBuf);
    release_buffer(result);
    status = CoreCallStatus{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t selector = data[0];
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    // Exports with two buffers share the input: 5 bytes split into 2 and 3.
    const std::size_t half = rest.size() / 2;
    CoreCallStatus status{};
    switch (selector % 7) {
        case 0:
            // The argument buffer passes to the core with the call, so only the result and error
            // are released here.
            check(status, tovra_core_fn_func_decode_text(make_buffer(rest), &status));
            break;
        case 1:
            check(status, tovra_core_fn_func_decode_text_as(make_buffer(rest.first(half)),
                                                            make_buffer(rest.subspan(half)), &status));
            break;
        case 2:
            // The flag gets values from 0 to 15, not just 0 and 1: selector 37 picks this case and
            // passes 2.
            check(status, tovra_core_fn_func_decode_text_prefix(make_buffer(rest), static_cast<std::int8_t>(selector >> 4), &status));
            break;
        case 3:
            check(status, tovra_core_fn_func_workspace_settings(make_buffer(rest), &status));
            break;
        case 4:
            check(status, tovra_core_fn_func_update_workspace_settings(make_buffer(rest.first(half)),
                                                                       make_buffer(rest.subspan(half)), &status));
            break;
        case 5:
        case 6: {
            const std::uint64_t stream =
                selector % 7 == 5
                    ? tovra_core_fn_constructor_aistream_new(make_buffer(std::span(rest.first(std::min<std::size_t>(4, rest.size())))),
                                                             200, &status)
                    : tovra_core_fn_constructor_aistream_tool(make_buffer(std::span(rest.first(std::min<std::size_t>(4, rest.size())))),
                                                              &status);
            // A failed constructor leaves no handle to free, only the error buffer.
            if (status.code != 0) {
                check(status, CoreBuffer{});
                break;
            }
            const auto chunks = rest.size() > 4 ? rest.subspan(4) : std::span<const std::uint8_t>();
            // Feed in pieces of a size chosen by the input.
            const std::size_t step = 1 + (selector >> 3);
            // Each piece is up to 4 bytes longer than the advance, so neighbours overlap. Selector
            // 47 gives step 6: pieces of 10 bytes start at 0, 6, 12, and 4 bytes are fed twice.
            for (std::size_t at = 0; at < chunks.size(); at += step) {
                const auto piece = chunks.subspan(at, std::min(step + 4, chunks.size() - at));
                // The call uses up the handle it is given, so it gets a clone and the original
                // stays valid for the next round.
                tovra_core_fn_method_aistream_feed(tovra_core_fn_clone_aistream(stream, &status), make_buffer(piece), &status);
                check(status, CoreBuffer{});
            }
            check(status, tovra_core_fn_method_aistream_finish(tovra_core_fn_clone_aistream(stream, &status), &status));
            check(status, tovra_core_fn_method_aistream_text(tovra_core_fn_clone_aistream(stream, &status), &status));
            // Gives up the original handle, the last one left once each clone has gone to its
            // call.
            tovra_core_fn_free_aistream(stream, &status);
            check(status, CoreBuffer{});
            break;
        }
    }
    return 0;
}
