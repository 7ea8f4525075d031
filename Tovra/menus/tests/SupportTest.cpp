// SupportTest.cpp - the website in the interface language and the support message.
#include <glib.h>
#include <gtest/gtest.h>

#include "menus/Support.hpp"

namespace tovra {
namespace {

std::string unescaped(const std::string& text) {
    gchar* out = g_uri_unescape_string(text.c_str(), nullptr);
    std::string result = out ? out : "";
    g_free(out);
    return result;
}

TEST(Support, WebsiteFollowsTheLanguage) {
    EXPECT_EQ(Support::website("de"), std::string(Support::kWebsiteBase) + "de/");
    EXPECT_EQ(Support::website(""), std::string(Support::kWebsiteBase) + "en/");
}

TEST(Support, MessageNamesTheVersionsEvenWhenTheyAreMissing) {
    struct Case {
        const char* shortVersion;
        const char* build;
        const char* body;
    };
    const Case cases[] = {
        {"1.2", "345", "\n\n—\nTovra 1.2 (345), Linux 6.1"},
        {"", "", "\n\n—\nTovra  (), Linux 6.1"},
    };
    for (const auto& c : cases) {
        const auto message = Support::supportMessage(c.shortVersion, c.build, "Linux 6.1");
        const std::string head = "mailto:" + std::string(Support::kSupportAddress) + "?subject=Tovra&body=";
        ASSERT_EQ(message.substr(0, head.size()), head);
        const auto body = message.substr(head.size());
        // One query value: nothing in it may end the value or the address early.
        EXPECT_EQ(body.find_first_of("&#? \n"), std::string::npos) << body;
        EXPECT_EQ(unescaped(body), c.body);
    }
}

}  // namespace
}  // namespace tovra
