// Base64Test.cpp - the strict decoder against coreutils' base64: what it encodes decodes back,
// and what it refuses to decode is refused here too.
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/AppError.hpp"
#include "platform/Base64.hpp"

namespace {

using tovra::decodeBase64;

// Compares decodeBase64() with the base64 program, run as a child process on a file in a temporary
// folder made afresh for each test. One test encodes random bytes with the program and decodes
// them here; the other feeds malformed text to both and expects both to refuse. A separate test
// without the fixture checks how AppError puts its description together.
class Base64Test : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() replaces the six X in place, so the string must be writable and holds the real
        // name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "tovra-base64-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Runs coreutils' base64 with `options` on a file holding `input`: its output, and whether
    // it succeeded.
    std::pair<std::string, bool> coreutils(const std::string& option, const std::string& input) {
        const auto file = dir_ / "input";
        // The temporary stream is closed at the end of this statement, so the whole input is on
        // disk before the child starts.
        std::ofstream(file, std::ios::binary | std::ios::trunc).write(input.data(), static_cast<std::streamsize>(input.size()));
        std::vector<std::string> args{"base64", option, file.string()};
        std::vector<char*> argv;
        // These pointers lead into the strings of args, which must neither grow nor go away before
        // the spawn.
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        gchar* out = nullptr;
        gint status = 0;
        GError* error = nullptr;
        const bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                                      nullptr, nullptr, &out, nullptr, &status, &error);
        EXPECT_TRUE(ran) << (error ? error->message : "");
        g_clear_error(&error);
        std::string text = out ? out : "";
        // Decoded output may hold NUL bytes; only the encoder's text is read back here.
        g_free(out);
        // The status means something only if the child was started at all.
        return {text, ran && g_spawn_check_wait_status(status, nullptr)};
    }

    std::filesystem::path dir_;
};

TEST_F(Base64Test, RandomBytesRoundTripThroughCoreutils) {
    // A fixed seed, so that a failure comes back with the same bytes.
    std::mt19937 random(44);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::size_t> sizes;
    // Running through 0 to 39 meets each remainder of division by 3, and so each padding: 3 bytes
    // need none, 4 end in two signs, 5 in one. The larger sizes do the same around 256: 255, 256
    // and 257.
    for (std::size_t size = 0; size < 40; ++size) sizes.push_back(size);
    sizes.insert(sizes.end(), {255, 256, 257, 4096, 100'001});
    for (const std::size_t size : sizes) {
        std::string bytes(size, '\0');
        for (auto& c : bytes) c = static_cast<char>(byte(random));
        // -w0 turns line wrapping off; the strict decoder would refuse the line breaks.
        const auto [encoded, ok] = coreutils("-w0", bytes);
        ASSERT_TRUE(ok);
        const auto decoded = decodeBase64(encoded);
        ASSERT_TRUE(decoded) << size;
        EXPECT_EQ(*decoded, bytes) << size;
        // The limit counts decoded bytes.
        EXPECT_TRUE(decodeBase64(encoded, size));
        // For size 0 the subtraction would wrap round to the largest limit.
        if (size > 0) EXPECT_FALSE(decodeBase64(encoded, size - 1)) << size;
    }
}

TEST_F(Base64Test, WhatCoreutilsRefusesIsRefused) {
    // The last entry gives its length, or the string would end at the NUL after two characters.
    const std::vector<std::string> refused{
        "not base64!", "QUJD$", "QU=D", "=QUJ", "Q===", "====", "QUJDR", "QUJDRA=", "QUJD=A==",
        "QU\xC3\xA9=", std::string("QU\0J", 4)};
    for (const auto& text : refused) {
        EXPECT_FALSE(coreutils("-d", text).second) << text;
        EXPECT_FALSE(decodeBase64(text)) << text;
    }
    // coreutils skips line breaks and reads on behind padding; we refuse both, and blanks,
    // and unpadded text.
    for (const std::string text : {"QUJD\nREVG", "QUJD\r\n", "QUJD REVG", "QUI", "QQ", "QUJDRA==QUJD"}) {
        EXPECT_FALSE(decodeBase64(text)) << text;
    }
    EXPECT_EQ(decodeBase64(""), "");
    EXPECT_EQ(decodeBase64("QUI="), "AB");
}

TEST(AppErrorTest, DescriptionJoinsMessageAndSuggestion) {
    EXPECT_EQ((tovra::AppError{"x", 1, "The file couldn’t be saved.", "", {}}.description()),
              "The file couldn’t be saved.");
    // Each part lacking a full stop is given one before they are joined.
    EXPECT_EQ((tovra::AppError{"x", 1, "The file couldn’t be saved", "Permission denied", {}}.description()),
              "The file couldn’t be saved. Permission denied.");
    const auto error = tovra::AppError::fromErrno(EACCES, "The folder couldn’t be made.", "/x");
    EXPECT_EQ(error.domain, tovra::AppError::kPosix);
    EXPECT_EQ(error.code, EACCES);
    EXPECT_EQ(error.path, "/x");
    // Only the beginning is compared, as the system's wording for an errno differs between C
    // libraries and locales.
    EXPECT_TRUE(error.description().starts_with("The folder couldn’t be made. "));
}

}  // namespace
