// FormsTest.cpp - the settings forms' pieces under a private X server: every kind of bound
// control against a real store, the segments' widths, and the height cap of a pane.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <cmath>

#include "testing/MainLoop.hpp"
#include "testing/SettingsHarness.hpp"
#include "ui/GroupedForm.hpp"
#include "ui/PrefControls.hpp"
#include "ui/ScreenHeight.hpp"

using nlohmann::json;

namespace tovra::test {
namespace {

// Starts GTK by hand, once for the suite, since no Gtk::Application is made here. gtk_init ends
// the process when it cannot open a display, so the X server has to be up before the first test.
class FormsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gtk_init();
        // Registers gtkmm's wrapper types, normally the work of Gtk::Application; without it,
        // widgets reached through the tree may not come back as the C++ class a dynamic_cast asks
        // for.
        Gtk::init_gtkmm_internals();
    }
};

// One kind of control: how to make it, how a user changes it, and what it shows (null: nothing).
struct Kind {
    const char* name;
    std::function<Gtk::Widget&(Defaults&)> make;
    std::function<void(Gtk::Widget&, const json&)> choose;
    std::function<json(Gtk::Widget&)> shown;
    // The value registered for the key, then the one the user picks. In every kind a differs from
    // b and from the fallback, so each step of the test changes what the control shows.
    json a, b;
    // Has to equal the fallback that make passes to the control, as the test compares the two.
    json fallback;
    std::optional<json> unknown;  // for the controls that offer choices
};

// One value is a number among strings, so a control that kept its choices as text would not give
// back the 2. The index in this list is also the index in the drop-down and in the segments.
const std::vector<PrefChoice> kChoices = {{"Live Preview", "live"}, {"Markdown Source", "source"}, {"Both", 2}};

// Every kind binds the key "k", which works because the test gives each one a store of its own.
// The casts to a reference throw std::bad_cast when a maker returns another widget class.
std::vector<Kind> kinds() {
    return {
        {"switch", [](Defaults& d) -> Gtk::Widget& { return PrefControls::makeSwitch(d, "k", false); },
         [](Gtk::Widget& w, const json& v) { dynamic_cast<Gtk::Switch&>(w).set_active(v.get<bool>()); },
         [](Gtk::Widget& w) { return json(dynamic_cast<Gtk::Switch&>(w).get_active()); }, true, false, false, {}},
        {"check", [](Defaults& d) -> Gtk::Widget& { return PrefControls::makeCheck(d, "k", "Check", true); },
         [](Gtk::Widget& w, const json& v) { dynamic_cast<Gtk::CheckButton&>(w).set_active(v.get<bool>()); },
         [](Gtk::Widget& w) { return json(dynamic_cast<Gtk::CheckButton&>(w).get_active()); }, false, true, true, {}},
        {"drop-down", [](Defaults& d) -> Gtk::Widget& { return PrefControls::makeDropDown(d, "k", kChoices, "live"); },
         [](Gtk::Widget& w, const json& v) {
             // Turns the value into its position, since a drop-down is set by index: 2 is found at
             // index 2, "Both". A value outside the list would leave the selection as it was.
             for (std::size_t i = 0; i < kChoices.size(); ++i)
                 if (kChoices[i].value == v) dynamic_cast<Gtk::DropDown&>(w).set_selected(static_cast<guint>(i));
         },
         [](Gtk::Widget& w) {
             // With nothing selected GTK returns GTK_INVALID_LIST_POSITION, the largest guint, so
             // the bounds check both guards the lookup and turns that case into null.
             const auto at = dynamic_cast<Gtk::DropDown&>(w).get_selected();
             return at < kChoices.size() ? kChoices[at].value : json();
         },
         "source", 2, "live", json(true)},
        {"segments",
         [](Defaults& d) -> Gtk::Widget& {
             return PrefControls::makeSegments(d, "k", "Mode", kChoices, "live", ControlSize::small);
         },
         [](Gtk::Widget& w, const json& v) {
             auto& segments = dynamic_cast<Segments&>(w);
             for (std::size_t i = 0; i < kChoices.size(); ++i)
                 if (kChoices[i].value == v) segments.buttons()[i]->set_active(true);
         },
         [](Gtk::Widget& w) {
             // No pressed segment comes back as an empty optional and is reported as null, as for
             // the drop-down.
             const auto at = dynamic_cast<Segments&>(w).selected();
             return at ? kChoices[*at].value : json();
         },
         "source", 2, "live", json(2.5)},
        {"entry", [](Defaults& d) -> Gtk::Widget& { return PrefControls::makeEntry(d, "k", "", "${title}"); },
         [](Gtk::Widget& w, const json& v) { dynamic_cast<Gtk::Entry&>(w).set_text(v.get<std::string>()); },
         [](Gtk::Widget& w) { return json(std::string(dynamic_cast<Gtk::Entry&>(w).get_text())); }, "a", "b c", "", {}},
        {"text view", [](Defaults& d) -> Gtk::Widget& { return PrefControls::makeTextView(d, "k", "none"); },
         [](Gtk::Widget& w, const json& v) {
             dynamic_cast<Gtk::TextView&>(w).get_buffer()->set_text(v.get<std::string>());
         },
         [](Gtk::Widget& w) { return json(std::string(dynamic_cast<Gtk::TextView&>(w).get_buffer()->get_text())); },
         "one\ntwo", "three", "none", {}},
    };
}

// Takes each kind through one life of a key: unset, registered, chosen by the user, removed, set
// to something unknown, and set while greyed. The main loop is never run in between, so a control
// has to follow the store within the call that changes it.
TEST_F(FormsTest, BoundControlsWriteOnChangeAndFollowOutsideChanges) {
    for (const auto& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        SettingsHarness harness;
        auto& defaults = harness.defaults;
        int changes = 0;
        defaults.signalChanged().connect([&] { ++changes; });

        // Neither stored nor registered: the control's own fallback, and nothing written.
        Gtk::Box holder;  // owns the control, which goes before the store
        auto& control = kind.make(defaults);
        holder.append(control);
        EXPECT_EQ(kind.shown(control), kind.fallback);
        EXPECT_FALSE(defaults.storedValue("k"));

        defaults.registerDefaults({{"k", kind.a}});
        EXPECT_EQ(kind.shown(control), kind.a);

        // Forgets any signal from registering, so the count covers the user's choice alone. For
        // the switch b is false, the same as its own fallback, and it must be stored all the same.
        changes = 0;
        kind.choose(control, kind.b);
        EXPECT_EQ(defaults.storedValue("k"), kind.b);
        // A text control may write its text in two steps as GTK replaces it.
        EXPECT_GE(changes, 1);

        // Removed elsewhere: the registered value shows, and is not written back.
        defaults.remove("k");
        EXPECT_EQ(kind.shown(control), kind.a);
        EXPECT_FALSE(defaults.storedValue("k"));

        // A stored value that is none of the choices shows as no selection and must survive being
        // shown. For the segments it is 2.5, which would pass for the choice 2 if it were cut to
        // an integer.
        if (kind.unknown) {
            defaults.set("k", *kind.unknown);
            EXPECT_EQ(kind.shown(control), json());
            EXPECT_EQ(defaults.storedValue("k"), *kind.unknown);
        }

        // Greyed: it still shows what is stored, and what is stored stays.
        control.set_sensitive(false);
        defaults.set("k", kind.b);
        EXPECT_EQ(kind.shown(control), kind.b);
        // Exactly one change is expected for the unrelated key; a control that wrote its own value
        // again in answer would make it two.
        changes = 0;
        defaults.set("other", 1);
        EXPECT_EQ(defaults.storedValue("k"), kind.b);
        EXPECT_EQ(changes, 1);
    }
}

// Puts the same labels in both sizes at one width: small segments differ in width with their
// labels, regular ones come out equal.
TEST_F(FormsTest, SmallSegmentsShareTheirWidthByTheirLabels) {
    Segments small("Line length", {{"Theme’s", 0}, {"60", 60}, {"A much longer label", 100}}, ControlSize::small);
    Segments regular("Line length", {{"Theme’s", 0}, {"60", 60}, {"A much longer label", 100}}, ControlSize::regular);
    Gtk::Window window;
    Gtk::Box box(Gtk::Orientation::VERTICAL);
    box.set_size_request(600, -1);
    box.append(small);
    box.append(regular);
    window.set_child(box);
    window.present();
    // Widths are 0 until the window has been laid out, so nothing can be compared before this.
    ASSERT_TRUE(pumpUntil([&] { return small.buttons()[2]->get_width() > 0 && regular.buttons()[2]->get_width() > 0; }));
    EXPECT_EQ(small.get_width(), box.get_width());
    EXPECT_LT(small.buttons()[1]->get_width(), small.buttons()[2]->get_width());
    // One pixel of slack, because a width need not divide evenly into whole pixels.
    EXPECT_NEAR(regular.buttons()[0]->get_width(), regular.buttons()[2]->get_width(), 1);
    window.close();
}

TEST_F(FormsTest, ScreenHeightRoomAndCap) {
    const ScreenArea screen{0, 0, 1440, 900};
    struct Case {
        const char* name;
        std::optional<ScreenArea> area;
        // Height of the window that is not the pane's; without it the cases expect 90 to be
        // assumed, as in 900 - 90 = 810.
        std::optional<int> chrome;
        int natural;
        int room, shown;
        std::optional<int> top;  // the window's top edge
    };
    // Room is the area's bottom edge less the window's top and the chrome: 900 - 300 - 52 = 548
    // for the window lower down. A top of 0 above an area starting at 24 counts as 24, so 624 - 24
    // - 52 = 548. Without a monitor a height of 800 is expected, giving 710 or 500. What is shown
    // is the smallest of the natural height, the room and 620.
    const Case cases[] = {
        {"short content", screen, std::nullopt, 300, 810, 300},
        {"taller than 620", screen, 52, 2000, 848, 620},
        {"less room than content", ScreenArea{0, 24, 1024, 600}, 52, 700, 548, 548},
        {"no monitor", std::nullopt, std::nullopt, 900, 710, 620},
        {"no monitor, small room", std::nullopt, 300, 900, 500, 500},
        {"a window lower down: from its top", screen, 52, 2000, 548, 548, 300},
        {"a window above the area: from the area's top", ScreenArea{0, 24, 1024, 600}, 52, 700, 548, 548, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScreenHeight::room(c.area, c.chrome, c.top), c.room);
        EXPECT_EQ(ScreenHeight::capped(c.natural, ScreenHeight::room(c.area, c.chrome, c.top)), c.shown);
    }
}

TEST_F(FormsTest, ScreenHeightMeasuresTheSettingsWindowOnceItExists) {
    Gtk::Box content;
    // Taken while no settings window exists, so it rests on the assumed chrome; the screen's
    // height then cancels out of the comparison below.
    const int before = ScreenHeight::roomFor(content);
    Gtk::Window settings;
    // The name is what lets roomFor find this window; it is never presented, so its title bar
    // counts by the height it requests.
    settings.set_name(kSettingsWindowName);
    Gtk::Box bar;
    bar.set_size_request(-1, 77);
    settings.set_titlebar(bar);
    // Its title bar and the border GTK draws around the window, above and below.
    double left = 0, top = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(settings.gobj()), &left, &top);
    // Swaps the assumed chrome for the measured one: with 90 assumed, a bar of 77 and no border,
    // the room grows by 13.
    EXPECT_EQ(ScreenHeight::roomFor(content), before + kAssumedChrome - 77 - static_cast<int>(std::ceil(2 * top)));

    // A pane taller than the cap is shown capped, and scrolls; a short one at its height.
    for (const int tall : {2000, 120}) {
        SCOPED_TRACE(tall);
        Gtk::Box pane;
        pane.set_size_request(300, tall);
        auto& scroller = ScreenHeight::wrap(pane);
        Gtk::Window window;
        window.set_child(scroller);
        window.present();
        ASSERT_TRUE(pumpUntil([&] { return scroller.get_height() > 0; }));
        // The settings window still exists here, so the expected height uses its measured chrome
        // too. Where the room allows it, 2000 becomes 620 and 120 stays 120.
        EXPECT_EQ(scroller.get_height(), ScreenHeight::capped(tall, ScreenHeight::roomFor(scroller)));
        window.close();
    }
}

TEST_F(FormsTest, GroupedFormShowsHeadersRowsHelpAndFooters) {
    GroupedForm form(500);
    auto& section = form.addSection("Saving", "Applies to new documents.");
    Gtk::Switch control;
    auto& row = section.addRow("End with a line break when saving", control, "Autosave leaves the text as typed.");
    EXPECT_EQ(row.get_tooltip_text(), "Autosave leaves the text as typed.");
    std::vector<std::string> texts;
    // Looks at direct children alone, so the row's own label, which lies deeper, is not among the
    // texts.
    for (auto* child = section.widget().get_first_child(); child; child = child->get_next_sibling())
        if (auto* label = dynamic_cast<Gtk::Label*>(child)) texts.push_back(label->get_text());
    EXPECT_EQ(texts, (std::vector<std::string>{"Saving", "Applies to new documents."}));
    int width = 0, ignored = 0;
    // Asks for the minimum width; the natural width and both baselines go into one variable nobody
    // reads.
    form.widget().measure(Gtk::Orientation::HORIZONTAL, -1, width, ignored, ignored, ignored);
    EXPECT_GE(width, 500);
}

}  // namespace
}  // namespace tovra::test
