// TypographyPopoverTest.cpp - the one typography popover between two real editor windows: where
// it opens, how toggles from either window close it, and what its controls write.
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <algorithm>

#include "appearance/AppearanceFeature.hpp"
#include "appearance/ThemePicker.hpp"
#include "appearance/TypographyPopover.hpp"
#include "editor/EditorToolbar.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/ToolbarLayout.hpp"
#include "editor/TypographyPanel.hpp"
#include "editor/WindowOffers.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "themes/AppearanceService.hpp"
#include "themes/ThemeLibrary.hpp"
#include "themes/tests/ThemeObjects.hpp"
#include "ui/Segments.hpp"
#include "settings/StateKeys.hpp"

namespace tovra::test {
namespace {

// Drives one typography popover through its widgets and through window actions, then checks both
// what it shows and what it writes to the settings. The fixture builds the settings services and a
// three-theme library, creates the popover on top of them, and offers it to the editor windows.
// Since all windows share that popover, the tests tell where it is open by its parent widget.
// Opening and closing are awaited by pumping the main loop, while setting changes are checked
// right after they are made.
void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

class TypographyPopoverTest : public FeatureTest<makeAppearance> {
protected:
    // The base class goes first because it supplies the settings and services used below. The
    // popover is handed references to the themes, the appearance service and the signal, so they
    // have to exist before it.
    void SetUp() override {
        FeatureTest::SetUp();
        Gtk::init_gtkmm_internals();
        appearance = std::make_unique<AppearanceService>(*defaults);
        // The body sizes 16, 11 and 30 matter to the size test: one lies within the range of the
        // size buttons, one below it and one above it.
        themes = std::make_unique<ThemeLibrary>(
            *defaults, std::vector<json>{themeObject("system", {{"typography", {{"body", {{"size", "16px"}}}}}}),
                                         themeObject("small", {{"typography", {{"body", {{"size", "11px"}}}}}}),
                                         themeObject("large", {{"typography", {{"body", {{"size", "30px"}}}}}})});
        popover = std::make_unique<TypographyPopover>(ThemeViews{*defaults, *themes, userChanged, *appearance},
                                                      [this] { ++settingsShown; });
        panel = WindowOffers::hold<TypographyPanel>(services->offers, *popover);
    }
    // The offer refers to the popover, so it is dropped first; the popover then goes before the
    // base class takes down its own state.
    void TearDown() override {
        panel = {};
        popover.reset();
        FeatureTest::TearDown();
    }

    /// Runs the window's own action, as the toolbar button and Ctrl+T do.
    void toggleFrom(const EditorController& controller) {
        // A failed assertion here leaves only this helper, and the calling test runs on.
        ASSERT_TRUE(controller.window()->gtkWindow().activate_action("win.showTypography"));
    }
    // Null while the toolbar has no such item, which is how the fallback steps notice that the
    // button is gone.
    Gtk::Widget* typographyButton(const EditorController& controller) {
        return controller.window()->toolbar()->item("typography");
    }
    // The parent is compared as well as the mapped state, because an open popover alone does not
    // tell at which window it opened.
    bool openAt(const Gtk::Widget* anchor) {
        return pumpUntil([&] { return popover->popover().get_mapped() && popover->popover().get_parent() == anchor; });
    }
    // Looks at visibility and not at the parent, since a closed popover can still hang from the
    // button it last used.
    bool closed() {
        return pumpUntil([&] { return !popover->popover().get_visible(); });
    }

    // Members are destroyed in reverse order, so the offer and the popover go before the themes,
    // service and signal declared ahead of them.
    sigc::signal<void()> userChanged;
    std::unique_ptr<AppearanceService> appearance;
    std::unique_ptr<ThemeLibrary> themes;
    std::unique_ptr<TypographyPopover> popover;
    WindowOffers::Offer panel;
    int settingsShown = 0;
};

// The steps form one chain: each toggle starts from the state the previous one left, so adding or
// removing a toggle turns the later openings into closings.
TEST_F(TypographyPopoverTest, TogglesOpenAtTheWindowsButtonCloseFromAnyWindowAndFallBackWithoutIt) {
    auto items = ToolbarLayout::defaultItems();
    // Goes in just before the last default item, which needs a default list that is not empty.
    items.insert(items.end() - 1, "typography");
    defaults->set(keys::toolbarItems, items);
    const auto documentA = untitled();
    const auto a = shown(documentA);
    const auto documentB = untitled();
    auto b = shown(documentB);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(typographyButton(*a) && typographyButton(*b));
    // Both buttons have to be on screen before a toggle can be expected to open the popover at one
    // of them.
    ASSERT_TRUE(pumpUntil([&] { return typographyButton(*a)->get_mapped() && typographyButton(*b)->get_mapped(); }));

    toggleFrom(*a);
    EXPECT_TRUE(openAt(typographyButton(*a))) << "opens at A's button";
    toggleFrom(*b);
    EXPECT_TRUE(closed()) << "a toggle from B closes it";
    toggleFrom(*b);
    EXPECT_TRUE(openAt(typographyButton(*b))) << "then opens at B's button";

    // B closes while the popover hangs from its button: the popover lets go of it and stays
    // usable for A.
    documentB->removeWindowController(b.get());
    // The window is reached through b, so b is released only after the close.
    b->window()->gtkWindow().close();
    b.reset();
    // A null parent shows that the popover was detached and not merely hidden. The fixture still
    // owns it, so the next toggle can attach it to A.
    ASSERT_TRUE(pumpUntil([&] { return popover->popover().get_parent() == nullptr; })) << "B's button never went";
    toggleFrom(*a);
    EXPECT_TRUE(openAt(typographyButton(*a)));
    toggleFrom(*a);
    EXPECT_TRUE(closed());

    // Without the button (the toolbar rebuilt while the popover hung from it): near the top
    // right of the content.
    items.erase(std::remove(items.begin(), items.end(), "typography"), items.end());
    defaults->set(keys::toolbarItems, items);
    // Checked without pumping the main loop: the open window rebuilds its toolbar as soon as the
    // setting is stored.
    ASSERT_EQ(typographyButton(*a), nullptr);
    toggleFrom(*a);
    Gtk::Widget* content = a->window()->gtkWindow().get_child();
    ASSERT_TRUE(openAt(content)) << "the popover left A's button as the toolbar was rebuilt";
    Gdk::Rectangle rect;
    ASSERT_TRUE(popover->popover().get_pointing_to(rect));
    // The rectangle is in the coordinates of the popover's parent, here the content, so its x is
    // measured from the content's width and not the window's.
    EXPECT_EQ(rect.get_x(), content->get_width() - TypographyPopover::kFallbackInset);
    EXPECT_EQ(rect.get_y(), 0) << "the title row lies above the content";
    EXPECT_EQ(rect.get_width(), 1);
    EXPECT_EQ(popover->popover().get_position(), Gtk::PositionType::BOTTOM);

    click(popover->settings());
    EXPECT_EQ(settingsShown, 1) << "Settings… asks for the Appearance tab";
    EXPECT_TRUE(closed()) << "and closes the popover, which would cover the Settings window";
    toggleFrom(*a);
    EXPECT_TRUE(openAt(content)) << "the next toggle opens it again";
}

// A step starts from the stored size, or from the theme's body size when the stored one is 0 or
// unset.
TEST_F(TypographyPopoverTest, TheSizeButtonsStepTheEffectiveSizeAndUseThemesTextResetsAllFour) {
    auto& larger = popover->larger();
    auto& smaller = popover->smaller();
    // Theme, stored size, button: the size stored after.
    struct Case {
        const char* theme;
        std::optional<double> fontSize;
        Gtk::Button* button;
        double stored;
    };
    // Results stay within 12 to 28 even when the theme does not: 11 - 1 = 10 is raised to 12, and
    // 30 + 1 = 31 is lowered to 28. Fractions survive a step, so 16.5 becomes 17.5.
    const Case cases[] = {
        {"system", std::nullopt, &larger, 17}, {"system", 0, &smaller, 15},   {"system", 12, &smaller, 12},
        {"system", 28, &larger, 28},           {"small", 0, &smaller, 12},    {"large", 0, &larger, 28},
        {"system", 16.5, &larger, 17.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.theme << " " << (c.fontSize ? std::to_string(*c.fontSize) : "unset"));
        defaults->set("theme", c.theme);
        // An unset size has to be removed explicitly, or the value stored by the case before would
        // still count.
        if (c.fontSize)
            defaults->set("fontSize", *c.fontSize);
        else
            defaults->remove("fontSize");
        click(*c.button);
        EXPECT_EQ(defaults->number("fontSize"), c.stored);
    }
    defaults->set("theme", "system");
    defaults->set("fontSize", 16.5);
    // Only the label drops the fraction; the last case above shows that the buttons step from the
    // exact 16.5.
    EXPECT_EQ(popover->sizeLabel().get_text().raw(), "16 pt");
    defaults->set("fontSize", 0);
    EXPECT_EQ(popover->sizeLabel().get_text().raw(), "16 pt");
    defaults->set("theme", "large");
    EXPECT_EQ(popover->sizeLabel().get_text(), "30 pt") << "the label follows the theme";

    // "Use Theme’s Text" is off exactly when all four keys hold the theme's values.
    auto& reset = popover->useThemeText();
    EXPECT_FALSE(reset.get_sensitive());
    // Each entry changes a single key, which proves that any one of the four is enough to enable
    // the button.
    const std::pair<const char*, json> changes[] = {
        {"font", "serif"}, {"fontSize", 17}, {"lineHeight", 1.3}, {"lineLength", 60}};
    for (const auto& [key, value] : changes) {
        defaults->set(key, value);
        EXPECT_TRUE(reset.get_sensitive()) << key;
        // All four keys are read back after every reset; for the three numbers, 0 stands for the
        // theme's own value.
        click(reset);
        EXPECT_FALSE(reset.get_sensitive()) << key;
        EXPECT_EQ(defaults->value("font"), "theme");
        for (const char* number : {"fontSize", "lineHeight", "lineLength"}) EXPECT_EQ(defaults->value(number), 0);
    }
}

TEST_F(TypographyPopoverTest, TheRowsSelectStoredValuesOnlyAndTheTilesAreCompact) {
    defaults->set("lineHeight", 1.4);
    defaults->set("lineLength", 80);
    EXPECT_EQ(popover->lineHeights().selected(), std::nullopt) << "1.4 matches no segment";
    EXPECT_EQ(popover->lineLengths().selected(), 3u);
    // Nothing was stored for the font, so the row shows its first segment.
    EXPECT_EQ(popover->fonts().selected(), 0u);
    // Activating a segment replaces the unmatched 1.4, so a row without a selection can still be
    // used.
    popover->lineHeights().buttons()[3]->set_active(true);
    EXPECT_EQ(defaults->value("lineHeight"), 1.8);
    popover->fonts().buttons()[2]->set_active(true);
    EXPECT_EQ(defaults->value("font"), "serif");
    EXPECT_EQ(popover->picker().tiles().size(), 3u);
    // Tiles and themes share one order, so the same index names the theme that the click has to
    // store.
    click(*popover->picker().tiles()[2]);
    EXPECT_EQ(defaults->value("theme"), popover->picker().themes()[2].rawValue);
}

}  // namespace
}  // namespace tovra::test
