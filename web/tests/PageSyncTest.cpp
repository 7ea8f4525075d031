// The page keeps a real document's mirror equal to its text: random edits, held answers,
// several views of one document, undo per view, and a read-only view.
#include "PageFixture.hpp"

namespace tovra::test {
namespace {

// Edits in the page's own script, as a user's typing reaches the editor: seeded, so a failure
// replays. Emoji, CR LF and lone surrogate halves are among the inserted pieces, and the page
// yields now and then so that batches go out while edits continue.
constexpr const char* kRandomEdits = R"(
let s = +seed >>> 0;
const rand = (n) => { s = (Math.imul(s, 1664525) + 1013904223) >>> 0; return Math.floor(s / 2 ** 32 * n); };
const pieces = ['a', 'b', ' ', '\n', '\r\n', '😀', '😁', '\ud83d', 'é', '#', '*', '|', '- [ ] '];
const view = tovra.view;
for (let i = 0; i < +count; i++) {
  const length = view.state.doc.length;
  const from = rand(length + 1);
  const to = Math.min(length, from + rand(5));
  let insert = '';
  for (let n = rand(4); n > 0; n--) insert += pieces[rand(pieces.length)];
  view.dispatch({changes: {from, to, insert}, userEvent: 'input.type'});
  if (rand(4) === 0) await new Promise((r) => setTimeout(r, 0));
}
return view.state.doc.length;
)";

class PageSyncTest : public PageTest {
protected:
    /// Two attached views of `shared` ("one\n"), after the first typed "A" at the end and the
    /// second shows it.
    std::pair<std::shared_ptr<MirrorWindow>, std::shared_ptr<MirrorWindow>> twoViews(SharedDocument& shared) {
        const auto a = MirrorWindow::open(shared, openView());
        const auto b = MirrorWindow::open(shared, openView());
        a->attach();
        b->attach();
        a->typeAtEnd("A");
        EXPECT_TRUE(pumpUntil([&] { return b->pageText() == "one\nA"; })) << b->pageText();
        EXPECT_EQ(shared.text(), "one\nA");
        return {a, b};
    }
};

TEST_F(PageSyncTest, AThousandRandomEditsLeaveTheMirrorEqualToThePage) {
    SharedDocument shared("# Notes\n\nSome text 😀 here.\n");
    const auto window = MirrorWindow::open(shared, openView());
    window->attach({{"mode", "live"}});
    // A thousand edits in live mode take a while on a busy machine.
    window->js(kRandomEdits, {{"seed", "1000"}, {"count", "1000"}}, std::chrono::minutes(3));
    const auto flushed = window->send("flush", {{"reason", "save"}});
    ASSERT_TRUE(flushed.ok());
    EXPECT_EQ(flushed.value()["revision"], shared.revision());
    EXPECT_EQ(window->pageText(), shared.text());
    EXPECT_EQ(window->count("doc.resync"), 0u) << "a change set did not fit the mirror";
    EXPECT_GT(window->count("doc.changes"), 1u);
}

TEST_F(PageSyncTest, AFlushIsAnsweredOnlyAfterTheHeldBatchesAreAnswered) {
    SharedDocument shared("abc");
    const auto window = MirrorWindow::open(shared, openView());
    window->attach();
    window->holdChanges = true;
    window->typeAtEnd("d");
    ASSERT_TRUE(pumpUntil([&] { return window->held.size() == 1; }));
    window->typeAtEnd("e");  // waits behind the first batch

    std::optional<BridgeResult> flushed;
    window->caller.call(window->target(), "flush", {{"reason", "save"}}, [&](BridgeResult r) { flushed = std::move(r); });
    for (int round = 0; round < 2; ++round) {
        pumpFor(150ms);
        EXPECT_FALSE(flushed.has_value()) << "answered with a batch still out, round " << round;
        ASSERT_EQ(window->held.size(), 1u);
        window->release();
        ASSERT_TRUE(pumpUntil([&] { return !window->held.empty() || flushed.has_value(); }));
    }
    ASSERT_TRUE(pumpUntil([&] { return flushed.has_value(); }));
    ASSERT_TRUE(flushed->ok());
    EXPECT_EQ(flushed->value()["revision"], shared.revision());
    EXPECT_EQ(flushed->value()["composing"], false);
    EXPECT_EQ(shared.text(), "abcde");
}

TEST_F(PageSyncTest, TwoViewsConvergeAndAStaleOneIsPulled) {
    SharedDocument shared("one\n");
    const auto [a, b] = twoViews(shared);
    EXPECT_EQ(b->stale, 0);

    // B misses a change set; the next one does not fit its revision, and it is pulled.
    b->deaf = true;
    a->typeAtEnd("B");
    ASSERT_TRUE(pumpUntil([&] { return shared.text() == "one\nAB"; }));
    b->deaf = false;
    a->typeAtEnd("C");
    ASSERT_TRUE(pumpUntil([&] { return b->pageText() == "one\nABC"; })) << b->pageText();
    EXPECT_EQ(b->stale, 1);

    // B types on the pulled text; both views and the mirror agree.
    b->type(0, 0, "x");
    ASSERT_TRUE(b->settled());
    ASSERT_TRUE(a->settled());
    EXPECT_EQ(shared.text(), "xone\nABC");
    EXPECT_EQ(a->pageText(), shared.text());
}

TEST_F(PageSyncTest, UndoTakesBackOnlyTheViewsOwnTyping) {
    SharedDocument shared("one\n");
    const auto [a, b] = twoViews(shared);
    b->type(0, 0, "b");
    ASSERT_TRUE(pumpUntil([&] { return a->pageText() == "bone\nA"; }));

    a->execute("undo");
    ASSERT_TRUE(pumpUntil([&] { return b->pageText() == "bone\n"; })) << b->pageText();
    b->execute("undo");
    ASSERT_TRUE(pumpUntil([&] { return a->pageText() == "one\n"; })) << a->pageText();
    // What arrived from the other view is in no history: further undos change nothing.
    a->execute("undo");
    b->execute("undo");
    ASSERT_TRUE(a->settled());
    ASSERT_TRUE(b->settled());
    EXPECT_EQ(shared.text(), "one\n");
    EXPECT_EQ(b->pageText(), "one\n");
}

TEST_F(PageSyncTest, AReadOnlyViewRefusesTypingAndSaysSo) {
    SharedDocument shared("locked");
    const auto window = MirrorWindow::open(shared, openView());
    window->attach({{"readOnly", true}});
    window->typeAtEnd("!");
    ASSERT_TRUE(pumpUntil([&] { return window->count("doc.editRefused") == 1; }));
    pumpFor(200ms);
    EXPECT_EQ(window->pageText(), "locked");
    EXPECT_EQ(window->count("doc.changes"), 0u);

    // Text from outside still comes in; once editable, typing goes through.
    ASSERT_TRUE(window->send("applyExternal", {{"text", "locked file"}, {"expectRevision", shared.revision()}}).ok());
    EXPECT_EQ(shared.text(), "locked file");
    window->send("doc.readOnly", {{"readOnly", false}});
    window->typeAtEnd("!");
    ASSERT_TRUE(window->settled());
    EXPECT_EQ(shared.text(), "locked file!");
}

}  // namespace
}  // namespace tovra::test
