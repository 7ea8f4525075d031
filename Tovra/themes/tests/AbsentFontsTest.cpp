// AbsentFontsTest.cpp - the families WebKit would look for in vain, under a font configuration
// of the test's own: this machine's, with one strong alias added.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/CHandle.hpp"
#include "themes/AbsentFonts.hpp"

namespace tovra {
namespace {

using FcPatternPtr = CHandle<FcPattern, FcPatternDestroy>;

// The family fontconfig gives "sans-serif": some family this machine has.
std::string installedFamily() {
    // Both substitutions must run before FcFontMatch, which expects a pattern already completed by
    // the configuration and the defaults. The null configuration means the current one, so the
    // name is found before SetUpTestSuite puts its own configuration in place.
    FcPatternPtr pattern(FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif")));
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result;
    FcPatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
    FcChar8* family = nullptr;
    // The string belongs to the match, so it is copied into the returned std::string before the
    // match is destroyed. No match or no family name gives an empty string, on which the suite
    // skips.
    if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch) return {};
    return reinterpret_cast<const char*>(family);
}

class AbsentFontsTest : public ::testing::Test {
protected:
    // Runs once for the suite. An empty installed_ is the sign of failure: a failed step leaves or
    // makes it empty, and SetUp then skips the tests.
    static void SetUpTestSuite() {
        installed_ = installedFamily();
        if (installed_.empty()) return;
        const CHandle<FcChar8, FcStrFree> system(FcConfigFilename(nullptr));
        if (!system) return installed_.clear();
        // The machine's own file comes in by include, so its fonts and aliases still count. The
        // "same" binding lets the invented name stand for the installed family as strongly as if
        // that family had been asked for.
        const std::string xml = "<fontconfig><include ignore_missing=\"yes\">" +
                                std::string(reinterpret_cast<const char*>(system.get())) +
                                "</include><alias binding=\"same\"><family>Tovra Same Alias</family><accept><family>" +
                                installed_ + "</family></accept></alias></fontconfig>";
        FcConfig* config = FcConfigCreate();
        if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue) ||
            !FcConfigBuildFonts(config) || !FcConfigSetCurrent(config))
            installed_.clear();
        FcConfigDestroy(config);  // the current configuration holds its own reference
    }
    void SetUp() override {
        if (installed_.empty()) GTEST_SKIP() << "no font configuration with an installed family";
    }
    static inline std::string installed_;
};

TEST_F(AbsentFontsTest, KeepsInstalledAliasedAndGenericNamesAndListsTheRestOnce) {
    const std::vector<std::string> families{"system-ui",          "-apple-system",    "Tovra No Such Family A",
                                            installed_,           "sans-serif",       "Tovra Same Alias",
                                            "Tovra No Such Family A", "MONOSPACE",    "",
                                            "Tovra No Such Family B"};
    // The first invented family is asked for twice but comes out once, in the order of the
    // request. MONOSPACE is known as a generic name in spite of its case, and the empty name is
    // dropped.
    EXPECT_EQ(AbsentFonts::among(families),
              (std::vector<std::string>{"Tovra No Such Family A", "Tovra No Such Family B"}));
}

TEST_F(AbsentFontsTest, FindsOnItsOwnThreadWhatAmongFinds) {
    std::vector<std::string> found;
    {
        const AbsentFonts fonts({"Tovra No Such Family A", installed_});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // An empty list can mean a search still running on the other thread, so the result is
        // polled. One absent family is asked for to make the end visible; on a timeout the
        // comparison below fails.
        while ((found = fonts.found()).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    EXPECT_EQ(found, std::vector<std::string>{"Tovra No Such Family A"});
}

TEST(AbsentFontsNames, TakesBodyHeadingAndCodeFamiliesOfEveryTheme) {
    const std::vector<nlohmann::json> themes{
        nlohmann::json::parse(R"({"typography": {"body": {"families": ["A", 3, "B"]},
                                                 "headings": [{"families": ["H1"]}, {"size": "2em"}, {"families": ["H3"]}],
                                                 "code": {"families": ["M"]}}})"),
        nlohmann::json::parse(R"({"typography": {"body": {"families": "not a list"}, "headings": {"families": ["X"]}}})"),
        nlohmann::json::parse(R"({"page": {}})"),
        nlohmann::json::parse(R"([1, 2])"),
    };
    // Within a theme the order is body, code, headings, so M comes before H1. The 3 is skipped
    // while its neighbours count. A families value that is no list, headings that are no array and
    // a theme that is no object add nothing.
    EXPECT_EQ(AbsentFonts::namedBy(themes), (std::vector<std::string>{"A", "B", "M", "H1", "H3"}));
}

}  // namespace
}  // namespace tovra
