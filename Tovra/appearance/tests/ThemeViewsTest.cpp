// ThemeViewsTest.cpp - the theme and text views: the size rules, the preview font, the
// miniature drawn to an image, and the theme tiles and text pickers in real windows.
#include <cairo.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <cmath>
#include <limits>

#include "appearance/AppearanceFeature.hpp"
#include "appearance/MiniPage.hpp"
#include "appearance/PreviewFont.hpp"
#include "appearance/TextOptions.hpp"
#include "appearance/TextSizes.hpp"
#include "appearance/ThemePicker.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "themes/AppearanceService.hpp"
#include "themes/ThemeLibrary.hpp"
#include "themes/tests/ThemeObjects.hpp"

namespace tovra::test {
namespace {

// A stored size of 0 stands for the theme's own size. The smaller step is bounded below by 12 and
// the larger one above by 28, but neither checks the other end: from 30 smaller gives 29 and
// larger gives 28, while from 11 both give 12.
TEST(TextSizes, TheSizeRowShowsAndStepsTheEffectiveSizeWithinItsRange) {
    struct Case {
        double theme, fontSize;
        std::int64_t shown;
        double smaller, larger;
    };
    // Fractions are kept when stepping and cut when shown: 16.9 shows as 16 but steps to 15.9 and
    // 17.9.
    const Case cases[] = {
        {16, 0, 16, 15, 17},      {16, 12, 12, 12, 13},   {16, 28, 28, 27, 28},
        {11, 0, 11, 12, 12},      {30, 0, 30, 29, 28},    {16, 16.5, 16, 15.5, 17.5},
        {16.9, 0, 16, 15.9, 17.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "theme " << c.theme << ", fontSize " << c.fontSize);
        EXPECT_EQ(TextSizes::wholePoints(TextSizes::effective(c.fontSize, c.theme)), c.shown);
        EXPECT_DOUBLE_EQ(TextSizes::smaller(c.fontSize, c.theme), c.smaller);
        EXPECT_DOUBLE_EQ(TextSizes::larger(c.fontSize, c.theme), c.larger);
    }
    // Converting a double outside the integer's range is undefined in C++, so the values are
    // expected to stop at the limits and NaN to give 0. The entry near 9.22e18 is still in range
    // and must not be clamped; doubles are 1024 apart there, hence the ending 700032. Cutting goes
    // towards zero, so -0.7 gives 0.
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    const std::pair<double, std::int64_t> whole[] = {{std::nan(""), 0},  {INFINITY, kMax}, {-INFINITY, kMin},
                                                     {1e300, kMax},      {-1e300, kMin},   {9.2233720368547e18, 9223372036854700032},
                                                     {-0.7, 0}};
    for (const auto& [size, want] : whole) EXPECT_EQ(TextSizes::wholePoints(size), want) << size;
}

// Names are tried in order, and the first that is installed or is a known generic name settles the
// family. Names that are neither are passed over, and the interface family is used if none settles
// it. The installed set is passed in, so the result for these names does not hang on the machine's
// own fonts.
TEST(PreviewFont, TheFirstNameThatDecidesGivesTheFamilyAlwaysSemibold) {
    const std::set<std::string> installed{"Alpha Serif", "Beta Sans"};
    const std::string ui = interfaceFamily();
    struct Case {
        std::vector<std::string> families;
        std::string want;
    };
    // The order shows in two rows: "ui-rounded" settles on the interface family although an
    // installed font follows, and "system-ui" does so ahead of "serif". A name still in its quotes
    // does not match the installed one.
    const Case cases[] = {
        {{"Missing Font", "serif"}, "Serif"},
        {{"Beta Sans"}, "Beta Sans"},
        {{"beta sans", "monospace"}, "Monospace"},  // names compare exactly
        {{}, ui},
        {{"Nope", "\"Alpha Serif\"", "cursive"}, ui},
        {{"ui-rounded", "Alpha Serif"}, ui},
        {{"ui-serif"}, "Serif"},
        {{"system-ui", "serif"}, ui},
        {{"-apple-system"}, ui},
        {{"Alpha Serif", "sans-serif"}, "Alpha Serif"},
    };
    for (const auto& c : cases) {
        const auto font = previewFont(10, c.families, installed);
        EXPECT_EQ(font.get_family().raw(), c.want) << testing::PrintToString(c.families);
        EXPECT_EQ(font.get_weight(), Pango::Weight::SEMIBOLD);
        // Pango counts in units of 1/PANGO_SCALE. The size must be absolute, in device units,
        // because a size in points would change with the screen's resolution.
        EXPECT_EQ(font.get_size(), 10 * PANGO_SCALE);
        EXPECT_TRUE(font.get_size_is_absolute());
    }
}

// The miniature drawn four times as large into an image: where each colour lands.
class MiniPageImage {
public:
    // Enlarging gives quarter-point precision: one image pixel is 0.25 miniature points, well
    // within the 0.6 the tests allow.
    static constexpr int kScale = 4;

    /// A miniature wider than a tile's shows where the heading stands.
    static constexpr double kWide = 120;

    // The image is 480 by 176 pixels, that is 120 by 44 points at four pixels each. Scaling the
    // context lets the drawing code go on working in points.
    MiniPageImage(const Theme& theme, bool dark)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWide) * kScale, 44 * kScale)) {
        cairo_t* cr = cairo_create(surface_);
        cairo_scale(cr, kScale, kScale);
        MiniPage::draw(cr, theme, dark, kWide, MiniPage::kHeight, {});
        cairo_destroy(cr);
        // Cairo requires a flush before the pixels are read directly, or drawing still pending may
        // be missing from them.
        cairo_surface_flush(surface_);
    }
    ~MiniPageImage() { cairo_surface_destroy(surface_); }

    /// The opaque-enough pixels close to `red`, `green`, `blue` (0-255): their bounds in
    /// miniature points {left, top, right, bottom}; none: all -1.
    std::array<double, 4> bounds(int red, int green, int blue) const {
        const int width = cairo_image_surface_get_width(surface_);
        const int height = cairo_image_surface_get_height(surface_);
        // A row may be longer in memory than width times four bytes, so rows are found by the
        // stride.
        const int stride = cairo_image_surface_get_stride(surface_);
        const unsigned char* data = cairo_image_surface_get_data(surface_);
        std::array<double, 4> box{-1, -1, -1, -1};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // ARGB32 is a 32-bit value in the machine's own byte order, so reading whole words
                // and shifting works on either kind of machine.
                const auto pixel = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
                const int a = pixel >> 24;
                // Skips the background where nothing was drawn and the faint edges of smoothed
                // shapes, whose premultiplied colours are darkened by their transparency.
                if (a < 200) continue;
                // Premultiplied: opaque pixels carry their colour as is.
                const int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
                // A difference of 40 per channel absorbs smoothing, yet keeps the test colours
                // apart, as these differ by 255 in at least one channel.
                if (std::abs(r - red) > 40 || std::abs(g - green) > 40 || std::abs(b - blue) > 40) continue;
                // The first match starts the box at its own pixel; without this the -1 marks would
                // win each minimum below.
                if (box[0] < 0) box = {double(x), double(y), double(x), double(y)};
                // Right and bottom are one past the last pixel, so a width is a plain difference.
                // A chip covering pixels 28 to 91 gets the bounds 28 and 92, which become 7 and 23
                // points: 16 wide.
                box = {std::min(box[0], double(x)), std::min(box[1], double(y)), std::max(box[2], double(x + 1)),
                       std::max(box[3], double(y + 1))};
            }
        // Pixels back to points; the -1 marks of an empty result are left as they are.
        for (auto& v : box)
            if (v >= 0) v /= kScale;
        return box;
    }
    bool has(int red, int green, int blue) const { return bounds(red, green, blue)[0] >= 0; }

private:
    cairo_surface_t* surface_;
};

// The parts get pure colours, so `bounds` can find each by its colour alone. The code colour has
// no dark variant on purpose. `insert` leaves existing keys untouched, so `extra` can add flags
// but not replace a colour.
Theme tileTheme(std::map<std::string, std::string> extra) {
    Theme theme;
    theme.rawValue = "t";
    theme.tile = {{"heading", "#0000ff"}, {"divider", "#ff0000"}, {"ink", "#000000"}, {"link", "#00ff00"},
                  {"code", "#ff00ff"}, {"dark.heading", "#ffff00"}, {"dark.link", "#00ffff"}};
    theme.tile.insert(extra.begin(), extra.end());
    return theme;
}

// Runs the four combinations of the two flags, so that neither can hide an effect of the other,
// and then compares the light and dark drawing of one theme.
TEST(MiniPage, TheRuleAndTheCentredHeadingFollowTheTileFlagsAndDarkUsesTheDarkColours) {
    ensureGtk();
    for (const bool rule : {false, true})
        for (const bool center : {false, true}) {
            SCOPED_TRACE(testing::Message() << "rule " << rule << ", center " << center);
            std::map<std::string, std::string> flags;
            if (rule) flags["rule"] = "1";
            if (center) flags["center"] = "1";
            const MiniPageImage image(tileTheme(flags), false);
            EXPECT_EQ(image.has(255, 0, 0), rule) << "the rule in the divider colour";
            const auto heading = image.bounds(0, 0, 255);
            // Stops here if the heading was not found: the bounds would be -1 and the gaps
            // computed from them meaningless.
            ASSERT_GE(heading[0], 0) << "the heading in its colour";
            const double leftGap = heading[0], rightGap = MiniPageImage::kWide - heading[2];
            if (center) {
                // The heading's width is not known to the test, so centring is judged by comparing
                // the space on both sides.
                EXPECT_NEAR(leftGap, rightGap, 2.5);
            } else {
                EXPECT_NEAR(leftGap, 7, 1.5) << "leading edge, inset 7";
                EXPECT_GT(rightGap, leftGap + 20);
            }
            const auto code = image.bounds(255, 0, 255);
            ASSERT_GE(code[0], 0);
            EXPECT_NEAR(code[2] - code[0], 16, 0.6);
            EXPECT_NEAR(code[3] - code[1], 4, 0.6);
            // Centred, the 16-point chip starts at (120 - 16) / 2 = 52; otherwise it starts at the
            // same inset of 7 as the heading.
            EXPECT_NEAR(code[0], center ? (MiniPageImage::kWide - 16) / 2 : 7, 0.6) << "the code chip follows the alignment";
            EXPECT_NEAR(image.bounds(0, 255, 0)[2] - image.bounds(0, 255, 0)[0], 18, 0.6) << "the link capsule";
        }
    // The same theme drawn twice: the dark heading and link take their "dark." colours, and the
    // code chip keeps the plain one.
    const MiniPageImage light(tileTheme({}), false);
    const MiniPageImage dark(tileTheme({}), true);
    EXPECT_TRUE(light.has(0, 0, 255) && light.has(0, 255, 0));
    EXPECT_FALSE(dark.has(0, 0, 255) || dark.has(0, 255, 0)) << "no light colour in the dark miniature";
    EXPECT_TRUE(dark.has(255, 255, 0) && dark.has(0, 255, 255));
    EXPECT_TRUE(dark.has(255, 0, 255)) << "a colour without a dark variant stays";
}

// Builds the pickers on their own in a window, with a library made for the test, the feature's
// settings and a signal the test emits itself.
class ThemeViewsTest : public FeatureTest<makeAppearance> {
protected:
    /// A library of `count` built-in themes "t0", "t1"…, each with a body size of 16.9.
    std::unique_ptr<ThemeLibrary> library(int count) {
        // The fractional 16.9 is there for the size picker's label, which must cut it to 16 and
        // not round it to 17.
        std::vector<json> files;
        for (int i = 0; i < count; ++i)
            files.push_back(themeObject("t" + std::to_string(i), {{"label", "Theme " + std::to_string(i)},
                                                                   {"typography", {{"body", {{"size", "16.9px"}}}}}}));
        return std::make_unique<ThemeLibrary>(*defaults, std::move(files));
    }
    // The base class goes first, because the appearance service is built on its `defaults`.
    void SetUp() override {
        FeatureTest::SetUp();
        Gtk::init_gtkmm_internals();
        appearance = std::make_unique<AppearanceService>(*defaults);
    }
    // All views made here get the fixture's one `userChanged` signal, so a test emits that to
    // announce a change of user themes.
    ThemeViews views(const ThemeLibrary& themes) { return ThemeViews{*defaults, themes, userChanged, *appearance}; }

    /// Shows `child` in a window of its own and waits until it is laid out.
    Gtk::Window& show(Gtk::Widget& child) {
        // Assigning the new window destroys the one shown before. A widget has no size until the
        // main loop has laid it out, hence the wait for a width.
        window = std::make_unique<Gtk::Window>();
        window->set_child(child);
        window->present();
        EXPECT_TRUE(pumpUntil([&] { return child.get_width() > 0; }));
        return *window;
    }
    /// The tiles' places: the number of tiles in each row, top to bottom.
    static std::vector<int> rows(ThemePicker& picker) {
        // The last tile is waited for, since its place settles the last row. The rows are then
        // told apart by the vertical position of the cell around each tile, and the map's ordering
        // puts them from top to bottom.
        pumpUntil([&] { return picker.tiles().empty() || picker.tiles().back()->get_width() > 0; });
        std::map<int, int> byTop;
        for (auto* tile : picker.tiles()) ++byTop[tile->get_parent()->get_allocation().get_y()];
        std::vector<int> counts;
        for (const auto& [top, count] : byTop) counts.push_back(count);
        return counts;
    }

    sigc::signal<void()> userChanged;
    std::unique_ptr<AppearanceService> appearance;
    std::unique_ptr<Gtk::Window> window;
};

TEST_F(ThemeViewsTest, TheGridHasOneColumnPerThemeUpToFourCompactAndSixOtherwise) {
    struct Case {
        int themes;
        bool compact;
        std::vector<int> rows;
    };
    // The column count is the smaller of the number of themes and the limit, 4 when compact and 6
    // otherwise. Eleven themes thus fill 6 and 5, or 4, 4 and 3, while three themes make a single
    // row either way.
    for (const auto& c : {Case{3, false, {3}}, Case{11, false, {6, 5}}, Case{3, true, {3}}, Case{11, true, {4, 4, 3}},
                          Case{6, true, {4, 2}}}) {
        SCOPED_TRACE(testing::Message() << c.themes << " themes" << (c.compact ? ", compact" : ""));
        const auto themes = library(c.themes);
        auto* picker = Gtk::make_managed<ThemePicker>(views(*themes), c.compact);
        show(*picker);
        EXPECT_EQ(rows(*picker), c.rows);
        // The tile's parent is measured, as it is the cell that the grid places.
        const auto first = picker->tiles()[0]->get_parent()->get_allocation();
        EXPECT_EQ(first.get_width(), 64) << "64 px columns";
        if (c.themes > 1) {
            const auto second = picker->tiles()[1]->get_parent()->get_allocation();
            // What lies between the two cells once the first one's 64 is taken off: the second
            // starts at 74 when compact and at 76 otherwise, counted from the first.
            EXPECT_EQ(second.get_x() - first.get_x() - first.get_width(), c.compact ? 10 : 12);
        }
        // Takes the window and its managed picker away before this round's library goes out of
        // scope.
        window.reset();
    }
}

TEST_F(ThemeViewsTest, ATileMarksTheStoredThemeAndWritesItsIdAnUnknownIdStays) {
    const auto themes = library(3);
    auto* picker = Gtk::make_managed<ThemePicker>(views(*themes), false);
    show(*picker);
    // Collects all marked tiles, so that a mark left behind on an old tile fails the comparison as
    // surely as a missing one.
    const auto markedTiles = [&] {
        std::vector<std::size_t> on;
        for (std::size_t i = 0; i < picker->tiles().size(); ++i)
            if (picker->marked(i)) on.push_back(i);
        return on;
    };
    EXPECT_EQ(picker->chosen(), "system") << "the registered default names no listed theme";
    EXPECT_TRUE(markedTiles().empty());

    // Emits the button's own signal, which runs the click handler before the call returns; the
    // setting can be read without pumping.
    g_signal_emit_by_name(picker->tiles()[1]->gobj(), "clicked");
    EXPECT_EQ(defaults->string("theme"), "t1");
    EXPECT_EQ(markedTiles(), std::vector<std::size_t>{1});
    // Written past the picker, as another window would do it; the mark has to follow from the
    // settings alone.
    defaults->set("theme", "t2");
    EXPECT_EQ(markedTiles(), std::vector<std::size_t>{2}) << "a change made elsewhere moves the mark";

    defaults->set("theme", "gone");
    EXPECT_TRUE(markedTiles().empty());
    // Gives the main loop time to run anything deferred, so that a late write replacing the
    // unknown id would be noticed.
    pumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(defaults->string("theme"), "gone") << "an unknown id is kept";
}

// The library changing is not enough: the picker keeps the list it took until the signal tells it
// to take a new one.
TEST_F(ThemeViewsTest, AUserThemeJoinsTheGridOnlyWithTheUserThemesSignal) {
    const auto themes = library(3);
    auto* picker = Gtk::make_managed<ThemePicker>(views(*themes), false);
    show(*picker);
    // Changes the library without emitting the signal, which is what keeps the two steps apart.
    themes->refreshUser({themeObject("mine", {{"label", "Mine"}, {"description", "My own"}})});
    EXPECT_EQ(picker->tiles().size(), 3u) << "the list stays as taken";
    userChanged.emit();
    ASSERT_EQ(picker->tiles().size(), 4u);
    EXPECT_EQ(picker->themes().back().rawValue, "mine");
    EXPECT_EQ(picker->tiles().back()->get_tooltip_text().raw(), "My own");
    // Four tiles still fit in one row, as this picker is not compact and may use six columns.
    EXPECT_EQ(rows(*picker), std::vector<int>{4});
}

// Stored values that match no item must leave a picker without a selection and must not be
// replaced by the nearest item. In the other direction, choosing an item writes that item's value.
TEST_F(ThemeViewsTest, TheTextPickersSelectStoredValuesOnlyAndWriteTheItemsValues) {
    const auto themes = library(1);
    // Stored before the pickers are built, so the first expectations check what they read on
    // creation.
    defaults->set("theme", "t0");
    defaults->set("fontSize", 19);
    defaults->set("lineHeight", 1.4);
    auto* options = Gtk::make_managed<TextOptions>(views(*themes));
    show(*options);
    const auto label = [](Gtk::DropDown& drop, guint at) {
        return std::string(std::dynamic_pointer_cast<Gtk::StringList>(drop.get_model())->get_string(at));
    };
    // GTK's value for no selection, which a drop-down accepts as a state of its own.
    EXPECT_EQ(options->size().get_selected(), GTK_INVALID_LIST_POSITION) << "19 is no item";
    EXPECT_EQ(options->lineHeight().get_selected(), GTK_INVALID_LIST_POSITION) << "1.4 is no item";
    EXPECT_EQ(options->font().get_selected(), 0u);
    EXPECT_EQ(label(options->size(), 0), "Theme’s (16 pt)") << "16.9 cut to 16";
    EXPECT_EQ(options->size().get_model()->get_n_items(), 10u);
    EXPECT_EQ(label(options->lineLength(), 2), "Medium — 70 characters");

    // A theme of another size renames the first item and leaves the stored value alone.
    themes->refreshUser({themeObject("big", {{"typography", {{"body", {{"size", "21px"}}}}}})});
    // The user theme has to be in the library before it is chosen. `userChanged` is not emitted,
    // so it is the change of the "theme" setting that renames the first item.
    defaults->set("theme", "big");
    EXPECT_EQ(label(options->size(), 0), "Theme’s (21 pt)");
    EXPECT_EQ(options->size().get_selected(), GTK_INVALID_LIST_POSITION);
    // Renaming an item touches the list behind the drop-down, which could move the selection and
    // write a value; both settings are checked to be as they were.
    EXPECT_EQ(defaults->number("fontSize"), 19);
    EXPECT_EQ(defaults->number("lineHeight"), 1.4);

    // A drop-down reports a selection only when it changes, so the repeated pickers move to a new
    // position each time: size from none to 6 and then 0, font from 0 to 3 and then 1. Item 0 of
    // the size picker stores 0, which stands for the theme's own size.
    const std::tuple<Gtk::DropDown*, guint, const char*, json> choices[] = {
        {&options->size(), 6, "fontSize", 18},      {&options->size(), 0, "fontSize", 0},
        {&options->lineHeight(), 2, "lineHeight", 1.5}, {&options->lineLength(), 4, "lineLength", 100},
        {&options->font(), 3, "font", "mono"},      {&options->font(), 1, "font", "system"},
    };
    for (const auto& [drop, at, key, want] : choices) {
        // The setting is read straight afterwards, so the write has to happen while the selection
        // is being set.
        drop->set_selected(at);
        EXPECT_EQ(defaults->value(key), want) << key << " item " << at;
    }
    // The item is labelled with the family that "monospace" resolves to on this machine, while the
    // value stored for it is "mono".
    EXPECT_EQ(label(options->font(), 3), resolvedFamily("monospace"));
}

}  // namespace
}  // namespace tovra::test
