// The three object classes: references balance, snapshots and tokens outlive their origins.
#include <gtest/gtest.h>

#include <atomic>

#include "Call.hpp"
#include "CoreApi.hpp"
#include "TovraCore/AiStream.hpp"
#include "TovraCore/CancelToken.hpp"
#include "TovraCore/CoreError.hpp"
#include "TovraCore/Functions.hpp"
#include "TovraCore/RopeMirror.hpp"

using namespace TovraCore;
using namespace TovraCore::detail;

namespace {

// References to core mirrors that the application side owns or has handed to an export: made
// by the constructor and snapshot, added by clone, given back by free and by every method
// export (which takes its receiver over).
std::atomic<long> mirrorRefs{0};
// Counts the calls to free alone, apart from the references that methods use up, so a test can
// tell the two ways of giving a reference back from each other.
std::atomic<long> frees{0};

std::uint64_t countedNew(CoreBuffer text, std::uint64_t revision, CoreCallStatus* s) {
    ++mirrorRefs;
    return tovra_core_fn_constructor_ropemirror_new(text, revision, s);
}
// Pairs with the method exports below: a wrapper clones its handle, +1 here, and the export takes
// that clone over, -1 there. The object's own reference is untouched.
std::uint64_t countedClone(std::uint64_t h, CoreCallStatus* s) {
    ++mirrorRefs;
    return tovra_core_fn_clone_ropemirror(h, s);
}
void countedFree(std::uint64_t h, CoreCallStatus* s) {
    --mirrorRefs;
    ++frees;
    tovra_core_fn_free_ropemirror(h, s);
}
CoreBuffer countedText(std::uint64_t h, CoreCallStatus* s) {
    --mirrorRefs;
    return tovra_core_fn_method_ropemirror_text(h, s);
}
std::uint64_t countedRevision(std::uint64_t h, CoreCallStatus* s) {
    --mirrorRefs;
    return tovra_core_fn_method_ropemirror_revision(h, s);
}
// The two steps cancel out, but the clone made before the call has already added one. A whole
// snapshot() therefore leaves the count one higher, and that reference belongs to the new object.
std::uint64_t countedSnapshot(std::uint64_t h, CoreCallStatus* s) {
    --mirrorRefs;  // the receiver
    ++mirrorRefs;  // the new mirror
    return tovra_core_fn_method_ropemirror_snapshot(h, s);
}
// The receiver counts as given back whether the core accepts the delta or refuses it, since the
// decrement does not look at the status.
void countedApplyDelta(std::uint64_t h, std::uint64_t base, std::uint64_t rev, CoreBuffer changes,
                       CoreBuffer hash, CoreCallStatus* s) {
    --mirrorRefs;
    tovra_core_fn_method_ropemirror_apply_delta(h, base, rev, changes, hash, s);
}

const CoreApi& mirrorCountingApi() {
    static const CoreApi api = [] {
        // Starting from the real table keeps the calls working. An entry that is not replaced
        // below reaches the core uncounted, so a test that checks mirrorRefs must keep to the
        // functions replaced here.
        CoreApi a = realCoreApi();
        a.constructor_ropemirror_new = &countedNew;
        a.clone_ropemirror = &countedClone;
        a.free_ropemirror = &countedFree;
        a.method_ropemirror_text = &countedText;
        a.method_ropemirror_snapshot = &countedSnapshot;
        a.method_ropemirror_revision = &countedRevision;
        a.method_ropemirror_apply_delta = &countedApplyDelta;
        return a;
    }();
    return api;
}

class Objects : public testing::Test {
protected:
    void SetUp() override {
        setCoreApi(&mirrorCountingApi());
        // Both counters are shared by the tests of the process, so they start again from zero for
        // each one.
        mirrorRefs = 0;
        frees = 0;
    }
    // The Token and Stream tests below do not use this fixture and rely on the counting table
    // being gone.
    void TearDown() override { setCoreApi(nullptr); }
};

}  // namespace

TEST_F(Objects, ReferencesBalanceAfterAThousandCalls) {
    {
        auto mirror = RopeMirror::create("hello", 7);
        // Each call takes the count from 1 to 2 with the clone and back to 1 when the export
        // consumes it. A leak of one reference per call would leave 1001.
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(mirror->text(), "hello");
        EXPECT_EQ(mirrorRefs, 1);
    }
    EXPECT_EQ(mirrorRefs, 0);
    // One free for a thousand calls: the exports consumed the clones, so the destructor's is the
    // only one.
    EXPECT_EQ(frees, 1);
}

TEST_F(Objects, SnapshotSurvivesItsOrigin) {
    auto mirror = RopeMirror::create("abc", 1);
    auto snapshot = mirror->snapshot();
    // Different handles show that the snapshot is a core object of its own and not a second
    // reference to the same mirror.
    EXPECT_NE(snapshot->handle(), mirror->handle());
    // Replaces "a" with "x", which makes the origin "xbc" at revision 2. The snapshot must go on
    // reading "abc" at revision 1, even once the origin is destroyed.
    mirror->applyDelta(1, 2, {TextChange{0, 1, "x"}}, std::nullopt);
    mirror.reset();
    EXPECT_EQ(snapshot->text(), "abc");
    EXPECT_EQ(snapshot->revision(), 1u);
    // Released by hand, since the local would otherwise still hold one reference when the count is
    // read.
    snapshot.reset();
    EXPECT_EQ(mirrorRefs, 0);
}

TEST_F(Objects, RefusedDeltaThrowsAndLeavesTheMirrorUsable) {
    auto mirror = RopeMirror::create("abc", 4);
    try {
        // The delta is based on revision 3 while the mirror is at 4. The error carries both, the
        // delta's base first.
        mirror->applyDelta(3, 5, {TextChange{0, 0, "x"}}, std::nullopt);
        ADD_FAILURE() << "the delta was applied";
    } catch (const CoreError& e) {
        EXPECT_EQ(e, CoreError(CoreError::RevisionMismatch{3, 4}));
    }
    // Succeeds with base 4 only if the refused delta left the revision alone, and the text "abcd",
    // without an "x", shows that it left the text alone too.
    mirror->applyDelta(4, 5, {TextChange{3, 3, "d"}}, std::nullopt);
    EXPECT_EQ(mirror->text(), "abcd");
    EXPECT_EQ(mirror->lenUtf16(), 4u);
}

// The inner block ends the object's life before the counters are read, so its destructor is
// covered as well: it must not free a handle it never had.
TEST_F(Objects, NoHandleObjectMakesNoCoreCall) {
    { RopeMirror mirror{RopeMirror::NoHandle{}}; }
    EXPECT_EQ(frees, 0);
    EXPECT_EQ(mirrorRefs, 0);
}

TEST(ObjectsDeathTest, NoHandleObjectNeverReachesTheCore) {
    RopeMirror mirror{RopeMirror::NoHandle{}};
    EXPECT_DEATH(mirror.text(), "without a core object");
}

TEST(Token, CancelIsFinal) {
    auto token = CancelToken::create();
    EXPECT_FALSE(token->isCancelled());
    token->cancel();
    EXPECT_TRUE(token->isCancelled());
    // Read twice, because asking must not clear the cancelled state.
    EXPECT_TRUE(token->isCancelled());
}

TEST(Stream, ParsesAWholeAnswer) {
    auto stream = AiStream::create(AiProtocol::openAi, 200);
    // Two events, each closed by a blank line. The second, [DONE], ends the answer, and feed()
    // returns true for this body.
    const std::string body =
        "data: {\"choices\":[{\"delta\":{\"content\":\"Hi\"}}]}\n\ndata: [DONE]\n\n";
    EXPECT_TRUE(stream->feed({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()}));
    EXPECT_EQ(stream->text(), "Hi");
    EXPECT_EQ(stream->finish(), AiAnswer::text("Hi"));
}

// The reader's text grows by what changed, thinking left out, and a read with nothing new
// reports no change.
TEST(Stream, ReadIntoFollowsTheVisibleText) {
    auto stream = AiStream::create(AiProtocol::openAi, 200);
    const auto feed = [&](const std::string& content) {
        const std::string event = "data: {\"choices\":[{\"delta\":{\"content\":\"" + content + "\"}}]}\n\n";
        stream->feed({reinterpret_cast<const std::uint8_t*>(event.data()), event.size()});
    };
    std::string text;
    EXPECT_FALSE(stream->readInto(text));
    feed("Caf\\u00e9 ");
    EXPECT_TRUE(stream->readInto(text));
    EXPECT_EQ(text, "Caf\xC3\xA9 ");
    EXPECT_FALSE(stream->readInto(text));
    // The reader already holds the first part, so "served" is appended and the think block leaves
    // no trace, not even a space.
    feed("<think>plan</think>served");
    EXPECT_TRUE(stream->readInto(text));
    EXPECT_EQ(text, "Caf\xC3\xA9 served");
    EXPECT_EQ(text, stream->text());
}

// A long answer outgrows the room that is mapped ahead on both sides: every byte still arrives,
// in order, read now and then as the client reads it.
TEST(Stream, ReadIntoFollowsALongAnswer) {
    auto stream = AiStream::create(AiProtocol::openAi, 200);
    std::string expected, text;
    for (int i = 0; i < 20000; ++i) {
        // A piece is 60 bytes plus the digits of its number. Over 20000 rounds that makes
        // 1,288,890 bytes, enough for the size check of 1,048,576 below.
        const std::string piece = "piece " + std::to_string(i) + " of a long answer that grows past a megabyte of text. ";
        const std::string event = "data: {\"choices\":[{\"delta\":{\"content\":\"" + piece + "\"}}]}\n\n";
        stream->feed({reinterpret_cast<const std::uint8_t*>(event.data()), event.size()});
        expected += piece;
        // Reads happen at 0, 997 and so on up to 19940, so many pieces pile up between two reads.
        // The 59 pieces after the last one are left for the read that follows the loop, which must
        // therefore report a change.
        if (i % 997 == 0) EXPECT_TRUE(stream->readInto(text));
    }
    EXPECT_TRUE(stream->readInto(text));
    ASSERT_GT(text.size(), std::size_t(1) << 20);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(stream->text(), expected);
}
