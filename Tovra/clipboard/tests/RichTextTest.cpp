// RichTextTest.cpp - the rich-text passes and pandoc, without a display.
#include <gtest/gtest.h>

#include "clipboard/RichText.hpp"
#include "editor/EditorLimits.hpp"

using namespace tovra;

namespace {

TEST(RichText, TurnsFormulasIntoTexAndDropsRemoteImages) {
    struct Case {
        const char* name;
        std::string html, want;
    };
    // Only the annotation's text survives: the whole math element is replaced, so the `<mi>x</mi>`
    // beside it must not show up in the result.
    const std::string tex = R"(<semantics><mi>x</mi><annotation encoding="application/x-tex">x^2</annotation></semantics>)";
    const Case cases[] = {
        {"display", "<p><math display=\"block\">" + tex + "</math></p>", "<p>$$x^2$$</p>"},
        {"inline", "a <math>" + tex + "</math> b", "a $x^2$ b"},
        {"no annotation", "<math><mi>y</mi></math>", "<math><mi>y</mi></math>"},
        {"https image", R"(<p>a<img alt="x" src="https://example.com/a.png">b</p>)", "<p>ab</p>"},
        {"protocol-relative image", R"(<img src="//cdn.example/a.png" />)", ""},
        {"relative image", R"(<img src="images/a.png">)", R"(<img src="images/a.png">)"},
        {"file image", R"(<img src="file:///tmp/a.png">)", R"(<img src="file:///tmp/a.png">)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The passes run in the order toRtf uses, formulas first. Each case concerns one pass, so
        // it also shows that the other leaves that HTML alone.
        EXPECT_EQ(RichText::dropRemoteImages(RichText::mathToTex(c.html)), c.want);
    }
    // Two formulas in a row each keep their own delimiters.
    EXPECT_EQ(RichText::mathToTex("<math>" + tex + "</math><math display=\"block\">" + tex + "</math>"), "$x^2$$$x^2$$");
}

TEST(RichText, PandocMakesRtfOfTheEditedHtml) {
    // The annotation stands directly in the math element, without a semantics wrapper, which the
    // TeX pattern does not need.
    const auto rtf = RichText::toRtf("<p>Hello <b>bold</b> <math>" +
                                         std::string(R"(<annotation encoding="application/x-tex">e=mc^2</annotation>)") +
                                         "</math></p>",
                                     kRichTextTimeout * 10);
    ASSERT_TRUE(rtf) << "pandoc is missing or failed";
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(rtf->rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(rtf->find("bold"), std::string::npos);
    // The element has no display="block", hence single dollar signs, and they reach the RTF as
    // ordinary text.
    EXPECT_NE(rtf->find("$e=mc^2$"), std::string::npos);
    // Shell characters in the HTML are only text to pandoc.
    EXPECT_TRUE(RichText::toRtf("<p>$(touch /tmp/never) `x` ; | &amp;</p>", kRichTextTimeout * 10));
    // A limit too short for pandoc to start gives nothing, promptly.
    EXPECT_FALSE(RichText::toRtf(std::string(200000, 'a'), std::chrono::milliseconds(1)));
}

}  // namespace
