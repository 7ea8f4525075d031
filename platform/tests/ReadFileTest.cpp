// ReadFileTest.cpp - whole-file reads against real files, links, FIFOs and permissions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ReadFile.hpp"
#include "testing/TempDir.hpp"

using namespace tovra;
using tovra::test::TempDir;

// Reads real files made in a temporary folder and checks the content together with the error
// number. A limit alone refuses a larger file with EFBIG and gives no content; with `prefix` it
// becomes a cut, and the leading bytes come back without an error. Other cases cover links, file
// modes, FIFOs and folders, and reading by a name relative to an open folder. The last test checks
// the descriptor owner by asking the system whether the raw number is still open.
TEST(ReadFile, LimitsAndPrefixes) {
    TempDir dir;
    const auto file = dir.write("five", "12345");
    struct Case {
        const char* name;
        ReadOptions options;
        std::optional<std::string> content;
        int error;
    } cases[] = {
        {"no limit", {}, "12345", 0},
        {"exactly the limit", {.limit = 5}, "12345", 0},
        {"one byte over", {.limit = 4}, std::nullopt, EFBIG},
        {"nothing allowed", {.limit = 0}, std::nullopt, EFBIG},
        {"prefix", {.limit = 2, .prefix = true}, "12", 0},
        {"prefix longer than the file", {.limit = 9, .prefix = true}, "12345", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int error = 0;
        EXPECT_EQ(readFile(file, c.options, &error), c.content);
        EXPECT_EQ(error, c.error);
    }
    // A file larger than one read chunk, cut one byte short.
    const std::string big(200'000, 'x');
    const auto large = dir.write("large", big);
    EXPECT_EQ(readFile(large, {.limit = big.size()}), big);
    int error = 0;
    // The limit is 199,999 for 200,000 bytes, so the excess shows only at the very last byte.
    EXPECT_FALSE(readFile(large, {.limit = big.size() - 1}, &error));
    EXPECT_EQ(error, EFBIG);
}

TEST(ReadFile, RefusesWhatTheOptionsRuleOut) {
    TempDir dir;
    const auto file = dir.write("note", "text");
    const auto link = dir.symlink(file.string(), "link");
    const auto shared = dir.write("shared", "text");
    ::chmod(shared.c_str(), 0664);
    const auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        const char* name;
        std::filesystem::path path;
        ReadOptions options;
        int error;  // 0: read
    } cases[] = {
        {"missing", dir / "missing", {}, ENOENT},
        {"link followed", link, {}, 0},
        {"link refused", link, {.noFollow = true}, ELOOP},
        {"own private file", file, {.ownerOnly = true}, 0},
        {"group-writable file", shared, {.ownerOnly = true}, EPERM},
        {"FIFO without a writer does not block", fifo, {}, EINVAL},
        {"folder", dir.path(), {}, EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int error = 0;
        const auto content = readFile(c.path, c.options, &error);
        // Content and error must agree: a row with error 0 has to yield content, and a refused one
        // must yield none.
        EXPECT_EQ(content.has_value(), c.error == 0);
        EXPECT_EQ(error, c.error);
    }

    // Relative to a folder descriptor.
    const UniqueFd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(readFileBytes("note", {.dirFd = folder.get()}), (std::vector<std::uint8_t>{'t', 'e', 'x', 't'}));
}

TEST(UniqueFd, ClosesOnceWhoeverOwnsIt) {
    TempDir dir;
    const auto file = dir.write("f", "x");
    int raw = -1;
    {
        UniqueFd first(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        // The raw number is kept aside because the owners are gone by the time the last check
        // needs it.
        raw = first.get();
        UniqueFd second = std::move(first);
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), raw);
        // Getting the flags back shows that the move left the descriptor open, with close-on-exec
        // still set.
        EXPECT_EQ(::fcntl(raw, F_GETFD), FD_CLOEXEC);
    }
    // Asking about a closed number fails with -1. Open nothing between the block's end and this
    // line: the system could hand out the same number again.
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1) << "closed with its last owner";
}
