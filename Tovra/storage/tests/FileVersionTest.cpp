// FileVersionTest.cpp - the digest is plain SHA-256: journals and the versions' folders written
// by earlier runs are found by it.
#include <gtest/gtest.h>

#include <string>

#include "storage/FileVersion.hpp"
#include "storage/Journal.hpp"

namespace tovra {
namespace {

TEST(FileVersion, DigestsAreSha256) {
    const struct {
        std::string text;
        const char* hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Longer than one block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(journalHex(FileVersion::sha256({reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size()})),
                  c.hex)
            << c.text.size();
}

}  // namespace
}  // namespace tovra
