// FormsTest.cpp - the link, wiki and table size forms through real pages: each shows below the
// spot the page names at any zoom, sends its result to the page only while the page still shows
// the same attachment, and all close when the window is pointed at another document.
#include <gtkmm.h>

#include "editor/EditorPopovers.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "editor/tests/PopoverPlacement.hpp"
#include "links/FormsFeature.hpp"
#include "links/LinkForm.hpp"
#include "links/LinksFeature.hpp"
#include "settings/Keys.hpp"

namespace tovra::test {
namespace {

// Records what the page is sent back by the forms.
constexpr const char* kFormHooks = R"JS(
  window.got = [];
  for (const kind of ['link.apply', 'reveal.anchor', 'cmd.execute']) {
    const original = tovra.handlers[kind];
    tovra.handlers[kind] = async (p, m) => {
      got.push({kind, payload: p});
      return original(p, m);
    };
  }
  return true;
)JS";

class FormsTest : public FeatureTest<makeForms> {
protected:
    std::shared_ptr<EditorController> window(const std::string& name, const std::string& text) {
        hookedSpare(kFormHooks);
        documents.push_back(open(name, text));
        return shown(documents.back());
    }

    // Windows refer to their documents weakly.
    std::vector<std::shared_ptr<MarkdownDocument>> documents;

    void post(EditorController& controller, const std::string& kind, const json& payload) {
        const json answer = script(*controller.web(), "return await tovra.post('" + kind + "', " + payload.dump() + ");");
        EXPECT_FALSE(answer.contains("error")) << kind << ": " << answer.dump();
    }

    template <class Form>
    Form* shownForm(EditorController& controller, PopoverSlot slot) {
        Form* form = nullptr;
        EXPECT_TRUE(pumpUntil([&] {
            form = dynamic_cast<Form*>(controller.popover(slot));
            return form && form->get_mapped();
        })) << "the form never showed";
        return form;
    }

    /// Asks the window for a form afresh and returns it once shown. The forms already open close
    /// first: the request's reply can come before the form, so a form still shown from before
    /// would be taken for the new one, which then replaces it.
    template <class Form>
    Form* openForm(EditorController& controller, const std::string& kind, const json& payload, PopoverSlot slot) {
        controller.closeEditorPopovers();
        post(controller, kind, payload);
        return shownForm<Form>(controller, slot);
    }

    json got(EditorController& controller) { return script(*controller.web(), "return got.splice(0);"); }

    /// What the page was sent, once something came.
    json awaitGot(EditorController& controller) {
        json all = json::array();
        EXPECT_TRUE(pumpUntil([&] {
            for (auto& entry : got(controller)) all.push_back(entry);
            return !all.empty();
        }));
        return all;
    }

    // Clicked at once: a button's own activation clicks it only after showing it pressed.
    static void press(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }
};

TEST_F(FormsTest, FormsShowBelowTheirSpotAtAnyZoom) {
    const auto controller = window("notes/a.md", "text\n\n| a | b |\n| - | - |\n| 1 | 2 |\n");
    const json rect = {{"x", 40}, {"y", 30}, {"width", 50}, {"height", 16}};
    struct Case {
        const char* what;
        const char* kind;
        json payload;
        PopoverSlot slot;
        double zoom;
    };
    const Case cases[] = {
        {"link form", "link.form", {{"rect", rect}}, PopoverSlot::link, 1},
        {"wiki form", "link.form", {{"rect", rect}, {"wiki", "link"}}, PopoverSlot::link, 1},
        {"table size form", "table.ui", {{"rect", rect}, {"cols", 2}, {"rows", 2}}, PopoverSlot::table, 1},
        {"link form at zoom 2", "link.form", {{"rect", rect}}, PopoverSlot::link, 2},
        {"table size form at zoom 2", "table.ui", {{"rect", rect}}, PopoverSlot::table, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        defaults->set(keys::pageZoom, c.zoom);
        controller->applyPageZoom();
        Gtk::Popover* form = openForm<Gtk::Popover>(*controller, c.kind, c.payload, c.slot);
        ASSERT_TRUE(form);
        EXPECT_TRUE(pointsAt(*form, *Glib::wrap(controller->web()->widget()), rect, c.zoom));
    }
    // Both slots hold a form; pointing the window at another document closes them all.
    post(*controller, "link.form", {{"rect", rect}});
    ASSERT_TRUE(shownForm<Gtk::Popover>(*controller, PopoverSlot::link));
    ASSERT_TRUE(controller->popover(PopoverSlot::link) && controller->popover(PopoverSlot::table));
    documents.push_back(open("notes/b.md", "other\n"));
    controller->retarget(documents.back());
    EXPECT_EQ(controller->popover(PopoverSlot::link), nullptr);
    EXPECT_EQ(controller->popover(PopoverSlot::table), nullptr);
}

TEST_F(FormsTest, LinkFormSendsItsResultWhileTheAttachmentLasts) {
    const auto controller = window("notes/a.md", "x [text](http://y) z\n");
    // Remove Link echoes the request's place and nothing else of it.
    const json request = {{"rect", {{"x", 1}}}, {"editing", true}, {"url", "http://y"}, {"text", "text"},
                          {"from", 2}, {"to", 18}, {"was", "[text](http://y)"}};
    post(*controller, "link.form", request);
    auto* form = shownForm<LinkForm>(*controller, PopoverSlot::link);
    ASSERT_TRUE(form);
    ASSERT_EQ(form->buttons().size(), 4u) << "Open, Copy, Remove Link, Done";
    EXPECT_EQ(form->linkField().get_text(), "http://y");
    press(*form->buttons()[2]);
    EXPECT_EQ(awaitGot(*controller),
              json::array({{{"kind", "link.apply"},
                            {"payload", {{"from", 2}, {"to", 18}, {"was", "[text](http://y)"}, {"editing", true}, {"text", "text"}, {"url", ""}}}}}));
    EXPECT_TRUE(pumpUntil([&] { return pageText(*controller->web()) == "x text z\n"; })) << pageText(*controller->web());
    EXPECT_FALSE(form->get_visible());

    // Open "#x" reveals the anchor; an address nothing opens beeps and leaves the form open.
    form = openForm<LinkForm>(*controller, "link.form", {{"editing", true}, {"url", "#x"}}, PopoverSlot::link);
    ASSERT_TRUE(form);
    press(*form->buttons()[0]);
    EXPECT_EQ(awaitGot(*controller), json::array({{{"kind", "reveal.anchor"}, {"payload", {{"fragment", "#x"}}}}}));
    form = openForm<LinkForm>(*controller, "link.form", {{"editing", true}, {"url", "#x"}}, PopoverSlot::link);
    ASSERT_TRUE(form);
    form->linkField().set_text("  ");
    press(*form->buttons()[0]);
    EXPECT_TRUE(form->get_visible());

    // After a re-attach every button only closes, and Open does nothing at all.
    form = openForm<LinkForm>(*controller, "link.form", {{"editing", true}, {"url", "#y"}, {"from", 0}, {"to", 0}, {"was", ""}},
                              PopoverSlot::link);
    ASSERT_TRUE(form);
    const auto generation = controller->generation();
    controller->reattach("live");
    ASSERT_TRUE(pumpUntil([&] { return controller->attached() && controller->generation() > generation; }));
    got(*controller);
    press(*form->buttons()[0]);
    EXPECT_TRUE(form->get_visible()) << "Open on a stale form does nothing";
    press(*form->buttons()[3]);
    EXPECT_FALSE(form->get_visible());
    // A command sent after: a stale result would have reached the page before it.
    controller->runCommand("undo");
    EXPECT_EQ(awaitGot(*controller), json::array({{{"kind", "cmd.execute"}, {"payload", {{"commandId", "undo"}}}}}));
}

TEST_F(FormsTest, WikiFormOffersTheNotesFolder) {
    for (const char* name : {"notes/Note 10.md", "notes/note 2.md", "notes/Beta.md", "notes/PIC.PNG"}) files.write(name, "x");
    const auto controller = window("notes/a.md", "see \n");
    post(*controller, "link.form", {{"wiki", "link"}, {"from", 4}, {"to", 4}, {"was", ""}});
    auto* form = shownForm<WikiForm>(*controller, PopoverSlot::link);
    ASSERT_TRUE(form);
    // Typed before the names came, kept after.
    form->noteEntry().set_text("No");
    ASSERT_TRUE(pumpUntil([&] { return !form->names().empty(); }));
    EXPECT_EQ(form->names(), (std::vector<std::string>{"a", "Beta", "note 2", "Note 10"}));
    EXPECT_EQ(form->noteEntry().get_text(), "No");
    form->noteEntry().set_text("  ");
    EXPECT_FALSE(form->doneButton().get_sensitive()) << "a blank name";
    form->noteEntry().set_text("Beta");
    EXPECT_TRUE(form->doneButton().get_sensitive());
    press(form->doneButton());
    EXPECT_TRUE(pumpUntil([&] { return pageText(*controller->web()) == "see [[Beta]]\n"; })) << pageText(*controller->web());

    // An embed offers images too and sends no text.
    got(*controller);
    form = openForm<WikiForm>(*controller, "link.form", {{"wiki", "embed"}, {"from", 0}, {"to", 0}, {"was", ""}}, PopoverSlot::link);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->textField(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !form->names().empty(); }));
    EXPECT_EQ(form->names(), (std::vector<std::string>{"a", "Beta", "note 2", "Note 10", "PIC.PNG"}));
    form->noteEntry().set_text("PIC.PNG");
    press(form->doneButton());
    const json sent = awaitGot(*controller);
    EXPECT_EQ(sent[0]["payload"], (json{{"from", 0}, {"to", 0}, {"was", ""}, {"wiki", "embed"}, {"url", "PIC.PNG"}, {"text", ""}}));
}

TEST_F(FormsTest, TableSizeFormResizesTheTable) {
    auto menus = Gio::Menu::create();
    auto format = Gio::Menu::create();
    auto table = Gio::Menu::create();
    for (const char* id : {"tableAddRowBelow", "tableDeleteRow", "tableSize", "formatTable"}) {
        auto item = Gio::MenuItem::create(id, "");
        item->set_action_and_target("win.tovraCommand", Glib::Variant<Glib::ustring>::create(id));
        table->append_item(item);
    }
    format->append_submenu("Table", table);
    menus->append_submenu("Format", format);
    services->menus = menus;
    const auto controller = window("notes/a.md", "| a | b |\n| - | - |\n| 1 | 2 |\n");

    // Missing counts show 1; the field and its stepper are one.
    post(*controller, "table.ui", json::object());
    auto* form = shownForm<TableSizeForm>(*controller, PopoverSlot::table);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->columnsField().get_value_as_int(), 1);
    EXPECT_EQ(form->rowsField().get_value_as_int(), 1);
    // Dismissing sends nothing.
    form->popdown();

    form = openForm<TableSizeForm>(*controller, "table.ui", {{"cols", 2}, {"rows", 2}}, PopoverSlot::table);
    ASSERT_TRUE(form);
    form->columnsField().spin(Gtk::SpinType::STEP_FORWARD, 1);
    EXPECT_EQ(form->columnsField().get_text(), "3");
    form->rowsField().set_text("3");

    // The menu opens beside the open form, with the table items.
    post(*controller, "table.ui", {{"action", "menu"}});
    auto* forms = feature<FormsFeature>(*controller);
    ASSERT_TRUE(pumpUntil([&] { return forms->tableMenu() && forms->tableMenu()->get_mapped(); }));
    EXPECT_EQ(controller->popover(PopoverSlot::table), form);
    EXPECT_TRUE(form->get_visible());
    EXPECT_EQ(forms->tableMenu()->get_menu_model()->get_n_items(), 3) << "the three groups of the table items";
    forms->tableMenu()->popdown();

    press(form->resizeButton());
    EXPECT_EQ(awaitGot(*controller), json::array({{{"kind", "cmd.execute"},
                                                   {"payload", {{"commandId", "tableResize"}, {"args", {{"cols", 3}, {"rows", 3}}}}}}}));
    EXPECT_TRUE(pumpUntil([&] { return pageText(*controller->web()) == "| a | b |  |\n| --- | --- | --- |\n| 1 | 2 |  |\n|  |  |  |\n"; }))
        << pageText(*controller->web());
}

}  // namespace
}  // namespace tovra::test
