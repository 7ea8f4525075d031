// Text from outside the page (the file on disk) against a real document mirror: taking it,
// refusing it when stale, merging it with the page's own edits, and the conflict review, whose
// buttons take real clicks.
#include "PageFixture.hpp"
#include "testing/XTestInput.hpp"

namespace tovra::test {
namespace {

constexpr const char* kBase = "one\ntwo\nthree\n";

class PageOutsideTextTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        view = openView();
    }

    /// A fresh document holding `text`, attached to the view.
    std::shared_ptr<MirrorWindow> attachNew(std::unique_ptr<SharedDocument>& shared, const std::string& text) {
        shared = std::make_unique<SharedDocument>(text);
        auto window = MirrorWindow::open(*shared, view);
        window->attach();
        return window;
    }

    /// Clicks the button `name` ("keep" or "revert") of the review's first change with the pointer.
    void clickChunkButton(MirrorWindow& window, const std::string& name) {
        const std::string button = "document.querySelector('.cm-deletedChunk .cm-review-' + n)";
        const json box = window.js("const b = " + button + "; if (!b) return null; const r = b.getBoundingClientRect();"
                                   "return [r.left + r.width / 2, r.top + r.height / 2];",
                                   {{"n", name}});
        ASSERT_TRUE(box.is_array()) << "no " << name << " button on the first change";
        ASSERT_TRUE(movePointerTo(GTK_WIDGET(window.view->webView()),
                                  GRAPHENE_POINT_INIT(box[0].get<float>(), box[1].get<float>())));
        // The press goes to the button once the page has the pointer over it.
        ASSERT_TRUE(pumpUntil([&] { return window.js("return " + button + ".matches(':hover');", {{"n", name}}) == true; }))
            << "the pointer never reached " << name;
        clickButton(1);
    }

    std::shared_ptr<EditorWebView> view;
};

TEST_F(PageOutsideTextTest, TakesMergesOrRefusesTheTextOnDisk) {
    struct Case {
        const char* name;
        const char* typed;  // typed at the start before the request, or nothing
        bool heldTyping;    // the typed change set is still unanswered when the request comes
        const char* kind;
        const char* disk;
        int revisionOffset;  // added to the page's revision as expectRevision
        json want;           // the keys the answer must hold
        const char* after;   // the mirror's text at the end
    };
    const Case cases[] = {
        {"taken at the expected revision", nullptr, false, "applyExternal", "one\nTWO\nthree\n", 0,
         {{"revision", nullptr}}, "one\nTWO\nthree\n"},
        {"stale when the revision moved", nullptr, false, "applyExternal", "one\nTWO\nthree\n", 1,
         {{"stale", true}}, kBase},
        {"stale with an edit of its own unanswered", "X", true, "applyExternal", "one\nTWO\nthree\n", 0,
         {{"stale", true}}, "Xone\ntwo\nthree\n"},
        {"merged when the changes are on other lines", "X", false, "review.merge", "one\ntwo\nTHREE\n", 0,
         {{"state", "merged"}}, "Xone\ntwo\nTHREE\n"},
        {"refused when the changes overlap", "X", false, "review.merge", "ONE\ntwo\nthree\n", 0,
         {{"state", "conflict"}}, "Xone\ntwo\nthree\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SharedDocument> shared;
        const auto window = attachNew(shared, kBase);
        if (c.typed) {
            window->holdChanges = c.heldTyping;
            window->type(0, 0, c.typed);
            if (c.heldTyping) {
                ASSERT_TRUE(pumpUntil([&] { return window->held.size() == 1; }));
            } else {
                ASSERT_TRUE(window->settled());
            }
        }
        const auto changesBefore = window->count("doc.changes");
        json payload{{"text", c.disk}};
        if (std::string_view(c.kind) == "applyExternal") {
            payload["expectRevision"] = shared->revision() + c.revisionOffset;
        } else {
            payload["base"] = kBase;
            payload["modified"] = 1.7e12;
        }
        const auto answer = window->send(c.kind, payload);
        ASSERT_TRUE(answer.ok()) << answer.error().message;
        for (const auto& [key, value] : c.want.items()) {
            ASSERT_TRUE(answer.value().contains(key)) << answer.value();
            if (!value.is_null()) {
                EXPECT_EQ(answer.value()[key], value);
            }
        }
        if (answer.value().contains("revision")) {
            EXPECT_EQ(answer.value()["revision"], shared->revision());
            // The whole text came as one edit, which the page's undo does not take back.
            EXPECT_EQ(window->count("doc.changes"), changesBefore + 1);
            window->execute("undo");
        }
        window->release();
        window->holdChanges = false;
        ASSERT_TRUE(window->settled());
        EXPECT_EQ(shared->text(), c.after);
    }
}

// An earlier version replaces the text as one undo step of its own: typing just before or after it
// stays a step of its own too.
TEST_F(PageOutsideTextTest, AnEarlierVersionIsOneStepOfTheUndoHistory) {
    std::unique_ptr<SharedDocument> shared;
    const auto window = attachNew(shared, kBase);
    window->type(0, 0, "X");
    ASSERT_TRUE(window->settled());
    const std::string typed = "X" + std::string(kBase);
    const std::string earlier = "earlier\ntext\n";

    const auto answer =
        window->send("applyExternal", {{"text", earlier}, {"expectRevision", shared->revision()}, {"history", true}});
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    ASSERT_TRUE(answer.value().contains("revision")) << answer.value();
    ASSERT_TRUE(window->settled());
    EXPECT_EQ(shared->text(), earlier);
    window->type(0, 0, "Y");
    ASSERT_TRUE(window->settled());

    struct Step {
        const char* command;
        std::string after;
    };
    const Step steps[] = {
        {"undo", earlier}, {"undo", typed}, {"redo", earlier}, {"redo", "Y" + earlier},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.command);
        window->execute(step.command);
        ASSERT_TRUE(window->settled());
        EXPECT_EQ(shared->text(), step.after);
    }
}

TEST_F(PageOutsideTextTest, AConflictReviewEndsWithTheTextItsChoicesMake) {
    const std::string mine = "A\nmine1\nC\nmine2\nE\n";
    const std::string disk = "A\ndisk1\nC\ndisk2\nE\n";
    struct Case {
        const char* name;
        std::vector<const char*> commands;
        std::string after;
    };
    const Case cases[] = {
        {"keep the first, revert the second", {"reviewNext", "reviewKeep", "reviewNext", "reviewRevert"},
         "A\nmine1\nC\ndisk2\nE\n"},
        {"revert the first, keep the second", {"reviewNext", "reviewRevert", "reviewNext", "reviewKeep"},
         "A\ndisk1\nC\nmine2\nE\n"},
        {"keep all", {"reviewKeepAll"}, mine},
        {"revert all", {"reviewRevertAll"}, disk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SharedDocument> shared;
        const auto window = attachNew(shared, mine);
        const auto started = window->send("review.conflict", {{"text", disk}, {"base", "A\nb\nC\nd\nE\n"}});
        ASSERT_TRUE(started.ok());
        EXPECT_EQ(started.value(), (json{{"started", true}}));
        for (const char* id : c.commands) {
            EXPECT_EQ(window->count("review.ended"), 0u) << "ended before " << id;
            window->execute(id);
        }
        ASSERT_TRUE(pumpUntil([&] { return window->count("review.ended") == 1; }));
        ASSERT_TRUE(window->settled());
        EXPECT_EQ(shared->text(), c.after);
        // Nothing is left to review.
        EXPECT_EQ(window->send("review.update", {{"text", disk}}).value(), (json{{"state", "ended"}}));
    }
}

// The buttons on each change end the review without the menu: each is drawn in the text column and
// is what the pointer hits, and a click keeps the page's text of that change or brings back the
// disk's, in the mirror too. The note above the text says how the review ends, in both modes.
TEST_F(PageOutsideTextTest, AConflictReviewEndsWithTheButtonsOnEachChange) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server to click in";
    const std::string mine = "A\nmine1\nC\nmine2\nE\n";
    const std::string disk = "A\ndisk1\nC\ndisk2\nE\n";
    struct Case {
        const char* mode;
        const char* first;   // clicked on the first change, then the other on the second
        const char* second;
        std::string between;  // the text after the first click
        std::string after;
    };
    const Case cases[] = {
        {"source", "keep", "revert", mine, "A\nmine1\nC\ndisk2\nE\n"},
        {"live", "revert", "keep", "A\ndisk1\nC\nmine2\nE\n", "A\ndisk1\nC\nmine2\nE\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        auto shared = std::make_unique<SharedDocument>(mine);
        const auto window = MirrorWindow::open(*shared, view);
        window->attach({{"mode", c.mode}});
        ASSERT_EQ(window->send("review.conflict", {{"text", disk}}).value(), (json{{"started", true}}));

        EXPECT_EQ(window->js("return [...document.querySelectorAll('.cm-review-note')].map((n) => n.textContent);"),
                  (json{"Another application changed this file. Keep or Revert each change, or choose "
                        "Edit \u25B8 Changes \u25B8 Keep All Changes."}));
        const json buttons = window->js(
            "const column = document.querySelector('.cm-content').getBoundingClientRect();"
            "return [...document.querySelectorAll('.cm-deletedChunk button')].map((b) => {"
            "  const r = b.getBoundingClientRect();"
            "  return {label: b.textContent, x: r.left, y: r.top, w: r.width, h: r.height,"
            "          inColumn: r.left >= column.left && r.right <= column.right,"
            "          hit: document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) === b};"
            "});");
        ASSERT_EQ(buttons.size(), 4u) << buttons;
        const auto shot = snapshot(view->webView());
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const auto& b = buttons[i];
            SCOPED_TRACE(b.dump());
            EXPECT_EQ(b["label"], i % 2 ? "Revert" : "Keep");
            EXPECT_TRUE(b["inColumn"].get<bool>());
            EXPECT_TRUE(b["hit"].get<bool>());
            // Inside its border the label shows against the button's own colour.
            EXPECT_GT(shot.coloursIn(static_cast<int>(b["x"].get<double>()) + 3, static_cast<int>(b["y"].get<double>()) + 3,
                                     static_cast<int>(b["w"].get<double>()) - 6, static_cast<int>(b["h"].get<double>()) - 6),
                      1u)
                << "the label is not drawn";
        }

        clickChunkButton(*window, c.first);
        ASSERT_TRUE(pumpUntil([&] { return window->js("return document.querySelectorAll('.cm-deletedChunk').length;") == 1; }))
            << "the click never decided the change";
        ASSERT_TRUE(window->settled());
        EXPECT_EQ(shared->text(), c.between);
        EXPECT_EQ(window->count("review.ended"), 0u);

        clickChunkButton(*window, c.second);
        ASSERT_TRUE(pumpUntil([&] { return window->count("review.ended") == 1; })) << "the review never ended";
        ASSERT_TRUE(window->settled());
        EXPECT_EQ(shared->text(), c.after);
        EXPECT_EQ(window->js("return document.querySelectorAll('.cm-review-note, .cm-deletedChunk').length;"), 0);
    }
}

TEST_F(PageOutsideTextTest, AnOpenReviewFollowsTheDiskText) {
    std::unique_ptr<SharedDocument> shared;
    const auto window = attachNew(shared, "A\nmine\nC\n");
    ASSERT_TRUE(window->send("review.conflict", {{"text", "A\ndisk\nC\n"}}).ok());
    EXPECT_EQ(window->js("return document.querySelectorAll('.cm-deletedChunk').length;"), 1);
    EXPECT_EQ(window->send("review.update", {{"text", "A\nnewer\nC\n"}}).value(), (json{{"state", "updated"}}));
    window->execute("reviewNext");
    window->execute("reviewRevert");
    ASSERT_TRUE(pumpUntil([&] { return window->count("review.ended") == 1; }));
    ASSERT_TRUE(window->settled());
    EXPECT_EQ(shared->text(), "A\nnewer\nC\n");
    EXPECT_EQ(window->js("return document.querySelectorAll('.cm-deletedChunk').length;"), 0);
}

}  // namespace
}  // namespace tovra::test
