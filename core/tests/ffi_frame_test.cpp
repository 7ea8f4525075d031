// The export frame over the real exports: statuses, exact failure texts, buffers and handles.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ffi/export.hpp"
#include "ffi/types.hpp"
#include "tovra_core.h"
#include "tovra_growing_text.hpp"

using namespace tovra::core;
using namespace tovra::core::ffi;

namespace {

// Drives the exported C functions as a foreign caller would. Arguments go in as buffers, plain
// numbers or object handles, and the outcome comes back in a status. Code 0 leaves the error
// buffer zero, code 1 carries an encoded core error, and code 2 carries bare text for a failed
// argument or a fault. A buffer passed as an argument belongs to the call from then on, while
// results and error buffers are the test's to release. A method call spends one reference of its
// handle, so tests clone a handle they want to keep using.
CoreBuffer buffer(const std::vector<std::uint8_t>& bytes) { return make_buffer(bytes); }
CoreBuffer text(std::string_view s) { return make_buffer(s); }

// Copies the text before releasing the buffer that holds it. Call it once for a failed status,
// since the bytes are gone afterwards.
std::string message(CoreCallStatus& status) {
    std::string out(reinterpret_cast<const char*>(status.errorBuf.data), status.errorBuf.len);
    release_buffer(status.errorBuf);
    return out;
}

// The pointer has to be null too: an empty buffer made by the library also has capacity 0 and
// length 0, but its pointer is not null.
bool isZero(const CoreBuffer& b) { return b.capacity == 0 && b.len == 0 && b.data == nullptr; }

}  // namespace

TEST(ExportFrame, SuccessLeavesTheStatusAlone) {
    CoreCallStatus status{};
    // The argument is a big-endian length of 2 followed by two bytes, and 1 is true for the flag.
    // The result is the bare text "hi", with no length in front.
    CoreBuffer out = tovra_core_fn_func_decode_text_prefix(buffer({0, 0, 0, 2, 'h', 'i'}), 1, &status);
    EXPECT_EQ(status.code, 0);
    EXPECT_TRUE(isZero(status.errorBuf));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data), out.len), "hi");
    ffi_tovra_core_buffer_free(out, &status);
    EXPECT_EQ(status.code, 0);
}

TEST(ExportFrame, FailedLiftsNameTheArgument) {
    struct Case {
        const char* name;
        std::function<CoreBuffer(CoreCallStatus*)> call;
        std::string want;
    };
    // Every row spoils one argument. In "short" the prefix promises 4 bytes and 1 follows, in
    // "junk" it promises 1 and 2 are left over, and a flag may only be 0 or 1.
    const Case cases[] = {
        {"bool", [](CoreCallStatus* s) { return tovra_core_fn_func_decode_text_prefix(buffer({0, 0, 0, 1, 'a'}), 2, s); },
         "Failed to convert arg 'truncated':\nunexpected byte for Boolean"},
        {"junk", [](CoreCallStatus* s) { return tovra_core_fn_func_decode_text(buffer({0, 0, 0, 1, 'a', 0, 0}), s); },
         "Failed to convert arg 'bytes':\njunk data left in buffer after lifting (count: 2)"},
        {"enum", [](CoreCallStatus* s) { return tovra_core_fn_func_decode_text_as(buffer({0, 0, 0, 0}), buffer({0, 0, 0, 9}), s); },
         "Failed to convert arg 'encoding':\nInvalid TextEncoding enum value: 9"},
        {"short", [](CoreCallStatus* s) { return tovra_core_fn_func_decode_text(buffer({0, 0, 0, 4, 'a'}), s); },
         "Failed to convert arg 'bytes':\nnot enough bytes remaining in buffer (1 < 4)"},
        {"option", [](CoreCallStatus* s) { return tovra_core_fn_func_ai_offer(buffer({0, 0, 0, 0}), 5, s); },
         "Failed to convert arg 'apple_speaks':\nunexpected byte for Boolean"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoreCallStatus status{};
        const CoreBuffer out = c.call(&status);
        EXPECT_EQ(status.code, 2);
        // A failed call hands back a zero buffer, so the caller has only the error text to
        // release.
        EXPECT_TRUE(isZero(out));
        EXPECT_EQ(message(status), c.want);
    }
}

TEST(ExportFrame, CoreErrorIsCodeOne) {
    CoreCallStatus status{};
    // The argument itself lifts well. The function refuses its content, which is why the code is 1
    // and not 2.
    const CoreBuffer out = tovra_core_fn_func_workspace_settings(text("[]"), &status);
    ASSERT_EQ(status.code, 1);
    EXPECT_TRUE(isZero(out));
    const std::string error = message(status);
    ASSERT_GE(error.size(), 8u);
    // The error is binary here and starts with the big-endian number 6. The length 4 must be
    // given, because a string built from the literal alone would end at its first zero byte.
    EXPECT_EQ(error.substr(0, 4), std::string("\0\0\0\6", 4));
}

TEST(ExportFrame, FaultsAreCodeTwoWithTheirText) {
    CoreCallStatus status{};
    // guarded catches what the function throws, so no exception crosses into the caller; the text
    // comes from what().
    guarded<void>(&status, [] { throw std::runtime_error("abc"); });
    EXPECT_EQ(status.code, 2);
    EXPECT_EQ(message(status), "abc");
    CoreCallStatus unknown{};
    // An int has no what() to read, so a fixed text stands in.
    guarded<void>(&unknown, [] { throw 7; });
    EXPECT_EQ(message(unknown), "Unknown panic!");
    // A buffer of impossible shape is a fault; nothing of it is freed.
    static std::uint8_t byte = 0;
    CoreCallStatus shape{};
    // Length 1 over capacity 0. The byte is static and was never allocated, so releasing it would
    // be an error of its own.
    tovra_core_fn_func_decode_text(CoreBuffer{0, 1, &byte}, &shape);
    EXPECT_EQ(message(shape), "buffer length exceeds its capacity");
}

TEST(ExportFrame, FailedLiftLeavesTheReceiverCount) {
    CoreCallStatus status{};
    const std::uint64_t mirror = tovra_core_fn_constructor_ropemirror_new(text("abc"), 1, &status);
    // The handle is the object's address, which lets the test read the reference count directly.
    auto* value = reinterpret_cast<MirrorValue*>(mirror);
    EXPECT_EQ(Object<MirrorValue>::count(value), 1u);
    // The count is now 2 and the method call below spends one. It must do so even though its
    // argument fails to lift; a count still at 2 would be a leak.
    tovra_core_fn_clone_ropemirror(mirror, &status);
    const CoreBuffer out = tovra_core_fn_method_ropemirror_encode(mirror, buffer({0, 0, 0, 9}), 0, 0, &status);
    EXPECT_TRUE(isZero(out));
    // The first 31 characters end with the last letter of the argument's name.
    EXPECT_EQ(message(status).substr(0, 31), "Failed to convert arg 'encoding");
    EXPECT_EQ(Object<MirrorValue>::count(value), 1u);
    tovra_core_fn_free_ropemirror(mirror, &status);
}

TEST(Handles, LiveObjectsReturnToZero) {
    // The counter is shared by the whole process, so the test compares with its value at the start
    // and not with zero.
    const auto before = live_objects().load();
    CoreCallStatus status{};
    const std::uint64_t mirror = tovra_core_fn_constructor_ropemirror_new(text("hello"), 1, &status);
    for (int i = 0; i < 1000; ++i) {
        // Each turn adds one reference and the call spends it. A single one kept in the thousand
        // turns would hold the mirror alive past its free, and the last check would fail.
        const CoreBuffer out = tovra_core_fn_method_ropemirror_text(tovra_core_fn_clone_ropemirror(mirror, &status), &status);
        release_buffer(out);
    }
    const std::uint64_t snapshot =
        tovra_core_fn_method_ropemirror_snapshot(tovra_core_fn_clone_ropemirror(mirror, &status), &status);
    EXPECT_NE(snapshot, mirror);
    // The mirror goes first, to show that the snapshot lives on without it.
    tovra_core_fn_free_ropemirror(mirror, &status);
    EXPECT_EQ(tovra_core_fn_method_ropemirror_len_utf8(tovra_core_fn_clone_ropemirror(snapshot, &status), &status), 5u);
    tovra_core_fn_free_ropemirror(snapshot, &status);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(live_objects().load(), before);
}

TEST(Buffers, FromBytesAndFree) {
    CoreCallStatus status{};
    const CoreBuffer empty = ffi_tovra_core_buffer_from_bytes(ForeignBytes{0, nullptr}, &status);
    EXPECT_EQ(empty.capacity, 0u);
    EXPECT_EQ(empty.len, 0u);
    // Null input of length zero is accepted, and the empty buffer still gets a pointer that is not
    // null. The free must take it back as it is.
    EXPECT_NE(empty.data, nullptr);
    ffi_tovra_core_buffer_free(empty, &status);
    EXPECT_EQ(status.code, 0);

    const std::uint8_t bytes[] = {1, 2, 3};
    CoreCallStatus negative{};
    ffi_tovra_core_buffer_from_bytes(ForeignBytes{-1, bytes}, &negative);
    // rfind from position 0 can match only at the start, so this checks the beginning of the
    // message and leaves the rest open.
    EXPECT_EQ(message(negative).rfind("bytes length negative or overflowed", 0), 0u);
    CoreCallStatus null{};
    // Null is refused only together with a length; with length 0 it passed above.
    ffi_tovra_core_buffer_from_bytes(ForeignBytes{2, nullptr}, &null);
    EXPECT_EQ(message(null), "null ForeignBytes had non-zero length");
    CoreCallStatus badFree{};
    // The free checks the shape as well: length 1 does not fit capacity 0. Its error text still
    // has to be released.
    ffi_tovra_core_buffer_free(CoreBuffer{0, 1, nullptr}, &badFree);
    EXPECT_EQ(badFree.code, 2);
    release_buffer(badFree.errorBuf);
}

// A buffer made for the caller to fill is its own memory of that length, and passes back in.
TEST(Buffers, AllocFilledAndFreed) {
    CoreCallStatus status{};
    const CoreBuffer room = ffi_tovra_core_buffer_alloc(3, &status);
    ASSERT_EQ(status.code, 0);
    // The length is already 3, so the caller fills the bytes in place and passes the buffer on
    // unchanged.
    EXPECT_EQ(room.len, 3u);
    EXPECT_GE(room.capacity, 3u);
    ASSERT_NE(room.data, nullptr);
    room.data[0] = 'a', room.data[1] = 'b', room.data[2] = 'c';
    // The call takes the room over, so it is not freed here; a second release would free the same
    // memory twice.
    const CoreBuffer text = tovra_core_fn_func_note_snippet(room, &status);
    ASSERT_EQ(status.code, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data), text.len), "abc");
    ffi_tovra_core_buffer_free(text, &status);
    const CoreBuffer empty = ffi_tovra_core_buffer_alloc(0, &status);
    EXPECT_EQ(empty.len, 0u);
    EXPECT_NE(empty.data, nullptr);
    ffi_tovra_core_buffer_free(empty, &status);
    EXPECT_EQ(status.code, 0);

    CoreCallStatus negative{};
    ffi_tovra_core_buffer_alloc(-1, &negative);
    EXPECT_EQ(message(negative).rfind("buffer length negative", 0), 0u);
}

// Changes read one after the other cross in one block, lent out and taken back by the free; a
// change read while it is out, or too long for it, gets a buffer of its own.
TEST(Buffers, ChangesReuseOneBlock) {
    CoreCallStatus status{};
    const CoreBuffer first = change_buffer(100);
    // The first buffer is still out, so this one cannot share its block.
    const CoreBuffer meanwhile = change_buffer(100);
    // Two mebibytes, more than the shared block holds.
    const CoreBuffer huge = change_buffer(std::size_t(2) << 20);
    ASSERT_GE(first.capacity, 100u);
    EXPECT_EQ(first.len, 100u);
    EXPECT_NE(meanwhile.data, first.data);
    EXPECT_NE(huge.data, first.data);
    EXPECT_EQ(huge.len, std::size_t(2) << 20);
    for (const CoreBuffer& b : {first, meanwhile, huge}) ffi_tovra_core_buffer_free(b, &status);
    ASSERT_EQ(status.code, 0);

    const CoreBuffer again = change_buffer(200);
    // The same address shows that the block came back with the free. The length follows the new
    // request, 200, and not the earlier 100.
    EXPECT_EQ(again.data, first.data);
    EXPECT_EQ(again.len, 200u);
    ffi_tovra_core_buffer_free(again, &status);
    EXPECT_EQ(status.code, 0);
}

// A range about to be written has every page it reaches mapped, the pages it shares at either
// end included, and no page beyond them; a short range is left to fault as it is written.
TEST(Buffers, PrefaultMapsEveryPageTheRangeReaches) {
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t pages = 64;
    // Private anonymous pages are not resident until something touches them, so the pages found
    // later are the ones prefault brought in.
    void* const map = ::mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    auto* const base = static_cast<std::uint8_t*>(map);
    // mincore fills one byte for each page, and its lowest bit tells whether the page is resident.
    const auto mapped = [&] {
        std::vector<unsigned char> in(pages);
        EXPECT_EQ(::mincore(map, pages * page, in.data()), 0);
        std::vector<bool> out;
        for (const unsigned char p : in) out.push_back(p & 1);
        return out;
    };
    std::vector<bool> expected(pages, false);
    // Three pages: below what is worth a call.
    tovra::prefault(base + 40 * page, 3 * page);
    EXPECT_EQ(mapped(), expected);
    // From inside page 1 to inside page 18.
    tovra::prefault(base + page + 16, 17 * page);
    // The range starts 16 bytes into page 1 and ends 16 bytes into page 18, so a length of 17
    // pages reaches 18 of them.
    for (std::size_t i = 1; i <= 18; ++i) expected[i] = true;
    EXPECT_EQ(mapped(), expected);
    // Continuing from where that range ended, as a room mapped block by block is.
    tovra::prefault(base + 18 * page + 16, 20 * page);
    // Page 18 is resident already and is reached again; the range ends 16 bytes into page 38. Page
    // 0 and pages 39 to 63 must stay untouched.
    for (std::size_t i = 18; i <= 38; ++i) expected[i] = true;
    EXPECT_EQ(mapped(), expected);
    ::munmap(map, pages * page);
}

TEST(Compatibility, ExportsAreConstant) {
    EXPECT_EQ(ffi_tovra_core_contract_version(), 32u);
    EXPECT_EQ(tovra_core_checksum_func_decode_text(), tovra_core_checksum_func_decode_text());
    EXPECT_NE(tovra_core_checksum_func_decode_text(), tovra_core_checksum_func_decode_text_as());
}
