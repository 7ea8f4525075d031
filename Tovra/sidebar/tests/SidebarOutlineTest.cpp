// SidebarOutlineTest.cpp - the outline's heading cells on screen: the font falls with the
// heading's depth, and the deepest headings step back.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <pango/pango.h>

#include <map>
#include <string>

#include "sidebar/OutlineList.hpp"
#include "sidebar/SidebarController.hpp"
#include "sidebar/tests/SidebarWindowTest.hpp"

namespace tovra {
namespace {

// Shows a real sidebar in a window, gives it an outline with headings at levels 1, 2, 3, 4 and 6,
// and compares the labels as they are drawn. SetUp presents the window first, because `labels`
// counts only mapped labels and the test has to pump until they appear. `fontOf` then reads the
// font from each label's laid-out text, so the checks cover the result of all styling and not a
// style name.
class SidebarOutline : public test::SidebarWindowTest {
protected:
    void SetUp() override {
        sidebar = std::make_unique<SidebarController>(
            SidebarServices{h.defaults, h.made, h.queue, h.scheduler, *h.walkQueue, h.budget, &ops}, SidebarHooks{});
        window.set_child(sidebar->view());
        window.set_default_size(300, 500);
        window.present();
    }

    /// The labels shown in the outline, by their text.
    std::map<std::string, Gtk::Label*> labels() {
        std::map<std::string, Gtk::Label*> found;
        const std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
            // The text is the key, so two headings with the same text would leave one entry; the
            // test keeps its texts distinct and can wait for an exact count.
            if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && label->get_mapped())
                found[label->get_text()] = label;
            for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) walk(*child);
        };
        walk(sidebar->outlineList().listWidget());
        return found;
    }

    /// The font the label's text is drawn with.
    static PangoFontDescription* fontOf(Gtk::Label& label) {
        PangoLayoutIter* iter = pango_layout_get_iter(label.get_layout()->gobj());
        // The run is null when the line has no text. Otherwise its font is described into a new
        // object, which outlives the iterator and which the caller must free.
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
        PangoFontDescription* font = run ? pango_font_describe(run->item->analysis.font) : nullptr;
        pango_layout_iter_free(iter);
        return font;
    }
};

TEST_F(SidebarOutline, HeadingsGetSmallerWithDepth) {
    sidebar->show(SidebarMode::outline, false);
    sidebar->outlineChanged({{1, "Risk", 0}, {2, "Plan", 10}, {3, "Sub risk", 20}, {4, "Detail", 30}, {6, "Note", 40}},
                            std::nullopt);
    ASSERT_TRUE(pump([&] { return labels().size() == 5; }));
    struct Shown {
        int size;
        PangoWeight weight;
        bool dim;
    };
    std::map<std::string, Shown> shown;
    for (const auto& [text, label] : labels()) {
        PangoFontDescription* font = fontOf(*label);
        // The assertion leaves the test on null, so the Pango calls below get a real description.
        ASSERT_NE(font, nullptr) << text;
        shown[text] = {pango_font_description_get_size(font), pango_font_description_get_weight(font),
                       label->has_css_class("dim-label")};
        pango_font_description_free(font);
    }
    const auto& top = shown["Risk"];
    const auto& second = shown["Plan"];
    const auto& third = shown["Sub risk"];
    EXPECT_EQ(top.size, second.size) << "the first two levels share the list's size";
    EXPECT_LT(third.size, second.size) << "a third-level heading is smaller than its parent";
    // Sizes stop falling at level 3: levels 4 and 6 are drawn as large as it is, and dimming sets
    // them apart.
    EXPECT_EQ(shown["Detail"].size, third.size);
    EXPECT_EQ(shown["Note"].size, third.size);
    EXPECT_GT(top.weight, second.weight) << "the top level stands out";
    EXPECT_EQ(second.weight, PANGO_WEIGHT_NORMAL);
    EXPECT_EQ(third.weight, PANGO_WEIGHT_NORMAL);
    // Below the third level headings step back in colour too.
    EXPECT_FALSE(top.dim || second.dim || third.dim);
    EXPECT_TRUE(shown["Detail"].dim && shown["Note"].dim);
}

}  // namespace
}  // namespace tovra
