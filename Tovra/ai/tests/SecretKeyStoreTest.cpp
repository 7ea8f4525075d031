// API keys in a real Secret Service (gnome-keyring on the test's private session bus), and
// what happens when none is running.
#include <gtest/gtest.h>


#include "ai/KeyStore.hpp"
#include "testing/Keyring.hpp"
#include "testing/MainLoop.hpp"
#include "testing/TempDir.hpp"
#include "platform/MainQueue.hpp"

namespace tovra {
namespace {

class SecretKeyStoreTest : public ::testing::Test {
protected:
    std::optional<std::string> key(const std::string& base) {
        bool answered = false;
        std::optional<std::string> found;
        store.key(base, [&](std::optional<std::string> k) {
            found = std::move(k);
            answered = true;
        });
        EXPECT_FALSE(answered);  // never inside the call
        EXPECT_TRUE(test::pumpUntil([&] { return answered; }));
        return found;
    }
    bool setKey(const std::string& value, const std::string& base) {
        std::optional<bool> ok;
        store.setKey(value, base, [&](bool b) { ok = b; });
        EXPECT_FALSE(ok.has_value());
        EXPECT_TRUE(test::pumpUntil([&] { return ok.has_value(); }));
        return ok.value_or(false);
    }

    test::TempDir home;
    MainQueue queue;
    SecretKeyStore store{queue};
};

TEST_F(SecretKeyStoreTest, KeysLiveInTheSecretServiceByHost) {
    test::Keyring keyring(TOVRA_GNOME_KEYRING, home.path());
    ASSERT_TRUE(keyring.running());

    EXPECT_EQ(key("https://api.example.com/v1"), std::nullopt);
    EXPECT_TRUE(setKey("  sk-first-key-4711\n", "https://api.example.com/v1"));
    EXPECT_EQ(key("https://api.example.com/v1"), "sk-first-key-4711");
    EXPECT_TRUE(setKey("sk-second-key-4712", "https://api.example.com/v1"));
    // One key for every base on the host, whatever the scheme, port or path.
    EXPECT_EQ(key("http://api.example.com:8080/other"), "sk-second-key-4712");
    EXPECT_EQ(key("https://other.example.com/v1"), std::nullopt);

    // Other tools find it under the service and the host.
    gchar* out = nullptr;
    gint status = 1;
    const char* argv[] = {TOVRA_SECRET_TOOL, "lookup", "service", "Tovra AI", "account", "api.example.com", nullptr};
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr,
                             &status, nullptr));
    EXPECT_STREQ(out, "sk-second-key-4712");
    g_free(out);
    EXPECT_FALSE(test::anyFileHolds(home.path(), "sk-second-key-4712"));

    // Spaces delete, also when nothing is stored; an address without a host fails.
    EXPECT_TRUE(setKey("  \n", "https://api.example.com/v1"));
    EXPECT_EQ(key("https://api.example.com/v1"), std::nullopt);
    EXPECT_TRUE(setKey(" ", "https://api.example.com/v1"));
    EXPECT_FALSE(setKey("sk-x", "no host"));
    EXPECT_EQ(key("no host"), std::nullopt);
    store.drain();
}

TEST_F(SecretKeyStoreTest, WithoutAServiceThereIsNoKeyAndNothingIsStored) {
    EXPECT_FALSE(setKey("sk-nowhere-4713", "https://api.example.com/v1"));
    EXPECT_EQ(key("https://api.example.com/v1"), std::nullopt);
    EXPECT_FALSE(test::anyFileHolds(home.path(), "sk-nowhere-4713"));
}

}  // namespace
}  // namespace tovra
