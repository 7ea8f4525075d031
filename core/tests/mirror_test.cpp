// Tests of the rope mirror: the delta rules, the shared text hash, reads, snapshots, the lock, and
// ten thousand random deltas checked against a plain UTF-16 string.
#include "mirror/mirror.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/core_error.hpp"
#include "mirror/poisonable_mutex.hpp"
#include "mirror/text_hash.hpp"
#include "mirror_model.hpp"
#include "text/text_encoding.hpp"

namespace tovra::core {
namespace {

using testing::fnv_utf16;
using testing::random_text;
using testing::to_utf16;
using testing::to_utf32;
using testing::to_utf8;
using Changes = std::vector<TextChange>;

// Checks the rope mirror against plain UTF-16 strings. A delta names the revision it builds on and
// the one it leads to, with offsets in UTF-16 units of the base text; refusal turns a thrown
// CoreError into a value, and lets other exceptions through to fail the test. Tables of cases pin
// the rules, and two threaded tests look for half-applied deltas and for edits leaking between
// copies. In the random test, DeltaSource makes each delta, apply_to_model and the mirror both
// apply it, and expect_mirrors compares the two.
std::optional<CoreError> refusal(const std::function<void()>& run) {
    try {
        run();
    } catch (const CoreError& e) {
        return e;
    }
    return std::nullopt;
}

const CoreError kInvalidRange{CoreError::InvalidRange{}};
const CoreError kHashMismatch{CoreError::HashMismatch{}};

TEST(RopeMirror, AppliesChangesAgainstTheBaseTextOrRefusesThemWhole) {
    struct Case {
        const char* name;
        const char* text;
        Changes changes;
        std::optional<std::string> want;  // nothing: refused with InvalidRange
    };
    // The only valid offsets in this text are 0 and 2; offset 1 would split the pair.
    const char* const kEmoji = "\U0001F600";  // two UTF-16 units
    // In the second row "XYZ" pushes the d from offset 3 to 5, yet {3, 4} still means the d,
    // giving "XYZbcQef". In the row about units, the first letter is unit 0, the pair is units 1
    // and 2, and the x is unit 3.
    const Case cases[] = {
        {"no changes", "abcdef", {}, "abcdef"},
        {"offsets refer to the base text", "abcdef", {{0, 1, "XYZ"}, {3, 4, "Q"}}, "XYZbcQef"},
        {"inserts at one offset keep list order", "abcdef", {{2, 2, "A"}, {2, 2, "B"}}, "abABcdef"},
        {"a change may start where the last ended", "abcdef", {{1, 3, "x"}, {3, 4, "y"}}, "axyef"},
        {"to at the end", "abcdef", {{6, 6, "!"}}, "abcdef!"},
        {"remove everything", "abcdef", {{0, 6, ""}}, ""},
        {"units, not bytes or characters", "\u00E9\U0001F600x", {{0, 1, ""}, {3, 4, "y"}}, "\U0001F600y"},
        {"out of order", "abcdef", {{3, 4, "x"}, {1, 2, "y"}}, std::nullopt},
        {"overlapping", "abcdef", {{1, 3, "x"}, {2, 4, "y"}}, std::nullopt},
        {"one past the end", "abcdef", {{6, 7, ""}}, std::nullopt},
        {"from after to", "abcdef", {{3, 2, ""}}, std::nullopt},
        {"a bad change after a good one", "abcdef", {{0, 0, "Z"}, {9, 9, ""}}, std::nullopt},
        {"before the pair", kEmoji, {{0, 0, "x"}}, "x\U0001F600"},
        {"after the pair", kEmoji, {{2, 2, "x"}}, "\U0001F600x"},
        {"the whole pair", kEmoji, {{0, 2, "x"}}, "x"},
        {"insert inside the pair", kEmoji, {{1, 1, "x"}}, std::nullopt},
        {"range ends inside the pair", kEmoji, {{0, 1, ""}}, std::nullopt},
        {"range starts inside the pair", kEmoji, {{1, 2, ""}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RopeMirror mirror(c.text, 1);
        // The base revision is right and no hash is given, so the ranges alone decide.
        const auto error = refusal([&] { mirror.apply_delta(1, 2, c.changes, std::nullopt); });
        if (c.want) {
            EXPECT_EQ(error, std::nullopt);
            EXPECT_EQ(mirror.text(), *c.want);
            EXPECT_EQ(mirror.revision(), 2u);
        } else {
            EXPECT_EQ(error, kInvalidRange);
            // A delta is refused as a whole: in the row with a good change first, its "Z" must not
            // show up in the text.
            EXPECT_EQ(mirror.text(), c.text);
            EXPECT_EQ(mirror.revision(), 1u);
        }
    }
}

TEST(RopeMirror, RefusesAnotherBaseRevisionNamingBoth) {
    RopeMirror mirror("abc", 7);
    const auto error = refusal([&] { mirror.apply_delta(6, 8, {{0, 0, "x"}}, std::nullopt); });
    // The error gives the base revision the delta asked for first, then the one the mirror is at.
    EXPECT_EQ(error, CoreError(CoreError::RevisionMismatch{6, 7}));
    EXPECT_EQ(mirror.text(), "abc");
    EXPECT_EQ(mirror.revision(), 7u);
}

TEST(RopeMirror, ChecksTheExpectedHashAfterApplyingWithoutRollback) {
    RopeMirror mirror("abc", 1);
    const std::uint32_t abcd = fnv_utf16(u"abcd");
    EXPECT_NO_THROW(mirror.apply_delta(1, 2, {{3, 3, "d"}}, abcd));

    // Taking the first letter off "abcd" leaves "bcd", whose hash differs. The delta stays applied
    // and the revision moves to 3, so whoever gets this error must not send the same delta again.
    const auto error = refusal([&] { mirror.apply_delta(2, 3, {{0, 1, ""}}, abcd); });
    EXPECT_EQ(error, kHashMismatch);
    EXPECT_EQ(mirror.text(), "bcd");
    EXPECT_EQ(mirror.revision(), 3u);

    // An empty delta only moves the revision, to any value, and still checks the hash.
    EXPECT_NO_THROW(mirror.apply_delta(3, 1, {}, std::nullopt));
    // From 3 back to 1: the next revision need not be higher.
    EXPECT_EQ(mirror.revision(), 1u);
    EXPECT_EQ(refusal([&] { mirror.apply_delta(1, 9, {}, abcd); }), kHashMismatch);
    EXPECT_EQ(mirror.revision(), 9u);
    EXPECT_NO_THROW(mirror.apply_delta(9, 10, {}, fnv_utf16(u"bcd")));
}

TEST(RopeMirror, HashesUtf16UnitsWhole) {
    struct Case {
        const char* name;
        const char* text;
        std::uint32_t want;
    };
    // An empty text gives the hash's starting value. The unit 0x20AC is mixed in by one xor and
    // one multiplication; going byte by byte would take two rounds and give another value.
    const Case cases[] = {
        {"empty", "", 2166136261u},
        {"abc", "abc", 440920331u},
        {"cr lf counts", "a\r\nb", fnv_utf16(u"a\r\nb")},
        {"a unit above 0xFF is one value, not two bytes", "\u20AC", (2166136261u ^ 0x20ACu) * 16777619u},
        {"surrogates, leading first", "x\U0001F600", fnv_utf16(u"x\xD83D\xDE00")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RopeMirror(c.text, 0).hash(), c.want);
        // The free function takes the same UTF-8 text and must agree with the mirror, so both
        // sides of an exchange can be compared.
        EXPECT_EQ(hash_utf16(c.text), c.want);
    }
}

TEST(RopeMirror, KeepsItsHashAcrossDeltasAnywhereInALongText) {
    // Long enough for the hash to be resumed from the middle; the changes land before, inside
    // and after what was hashed last, and the hash always equals the whole text's.
    std::u16string model;
    while (model.size() < 400'000) model += u"line \u00E9t\u00E9 \xD83D\xDE00 \u20AC\n";
    RopeMirror mirror(to_utf8(to_utf32(model)), 0);
    // Everything below builds on this hash, so the test stops here if it is already wrong.
    ASSERT_EQ(mirror.hash(), fnv_utf16(model));

    // Where each edit starts: the start of the line after `near`, or the end of the text; it
    // replaces `length` units.
    constexpr std::uint64_t kEnd = ~std::uint64_t{0};
    struct Edit {
        const char* name;
        std::uint64_t near, length;
        std::u16string insert;
    };
    // The rows run one after the other on the same text, so their order matters. A line is 14
    // units with its pair at 9 and 10. The 300,000 units deleted include the letter typed in the
    // middle, so the cut ends 7 units into an original line, clear of the pair. About 100,000
    // units remain, which keeps 90,000 within the text.
    const Edit edits[] = {
        {"typed at the end", kEnd, 0, u"x"},
        {"a pair typed at the end", kEnd, 0, u"\xD83D\xDE00"},
        {"typed in the middle", 200'000, 0, u"\u00FC"},
        {"typed at the start", 0, 0, u"y"},
        {"a long stretch deleted", 1'000, 300'000, u""},
        {"replaced after the last mark", 90'000, 1, u"zz"},
    };
    std::uint64_t revision = 0;
    for (const auto& e : edits) {
        SCOPED_TRACE(e.name);
        // Found before the model changes, because the delta's offsets refer to the text as it was.
        // Starting a line also keeps the edit from splitting a pair.
        const std::uint64_t from = e.near == kEnd ? model.size() : e.near == 0 ? 0 : model.find(u'\n', e.near) + 1;
        const std::string insert = to_utf8(to_utf32(e.insert));
        model.replace(from, e.length, e.insert);
        // The mirror is given the hash of the edited model, so it has to reach the same value by
        // itself before the test reads it.
        EXPECT_NO_THROW(mirror.apply_delta(revision, revision + 1, {{from, from + e.length, insert}}, fnv_utf16(model)));
        ++revision;
        ASSERT_EQ(mirror.hash(), fnv_utf16(model));
        // A snapshot must answer with the right hash too, whatever it takes over from the mirror.
        ASSERT_EQ(mirror.snapshot()->hash(), fnv_utf16(model));
    }
    // The pair typed at the end, deleted.
    model.resize(model.size() - 2);
    // The model is already two units shorter, so its size is where the pair began and the size
    // plus 2 is the end of the base text.
    EXPECT_NO_THROW(mirror.apply_delta(revision, revision + 1, {{model.size(), model.size() + 2, ""}}, fnv_utf16(model)));
    ++revision;

    // Two changes at once: the earlier one decides what is rehashed.
    const std::u16string before = model;
    const std::uint64_t late = model.find(u'\n', 50'000) + 1;
    // The later insert goes first, so that the offset 0 edit does not shift it. The delta lists
    // the same two in ascending order.
    model.replace(late, 0, u"b");
    model.replace(0, 0, u"a");
    EXPECT_NO_THROW(mirror.apply_delta(revision, revision + 1, {{0, 0, "a"}, {late, late, "b"}},
                                       fnv_utf16(model)));
    EXPECT_EQ(mirror.hash(), fnv_utf16(model));
    // Makes sure the two edits really changed the hash; otherwise a stale one would pass the check
    // above.
    EXPECT_NE(fnv_utf16(before), fnv_utf16(model));
}

TEST(RopeMirror, MeasuresAndReadsTheText) {
    // One character can differ in every measure: this one is two bytes and one unit, the next is
    // four bytes and two units.
    EXPECT_EQ(RopeMirror("\u00E9", 0).len_utf8(), 2u);
    EXPECT_EQ(RopeMirror("\u00E9", 0).len_utf16(), 1u);
    EXPECT_EQ(RopeMirror("\U0001F600", 0).len_utf8(), 4u);
    EXPECT_EQ(RopeMirror("\U0001F600", 0).len_utf16(), 2u);

    const RopeMirror mirror("a\U0001F600\r\nb", 0);
    EXPECT_EQ(mirror.text(), "a\U0001F600\r\nb");
    EXPECT_EQ(mirror.head(0), "");
    // head counts whole characters: two of them are three UTF-16 units here, and the pair is not
    // cut. Asking for more than there is gives the whole text.
    EXPECT_EQ(mirror.head(2), "a\U0001F600");
    EXPECT_EQ(mirror.head(1000), "a\U0001F600\r\nb");
}

TEST(RopeMirror, SnapshotsAndTheirSourceEditIndependently) {
    RopeMirror mirror("hello", 4);
    const auto snapshot = mirror.snapshot();
    EXPECT_EQ(snapshot->text(), "hello");
    EXPECT_EQ(snapshot->revision(), 4u);

    mirror.apply_delta(4, 5, {{5, 5, " world"}}, std::nullopt);
    // Both deltas build on revision 4. Each copy checks its own revision, so the mirror's step to
    // 5 does not matter here.
    snapshot->apply_delta(4, 9, {{0, 1, "J"}}, std::nullopt);
    EXPECT_EQ(mirror.text(), "hello world");
    EXPECT_EQ(mirror.revision(), 5u);
    EXPECT_EQ(snapshot->text(), "Jello");
    EXPECT_EQ(snapshot->revision(), 9u);
}

TEST(RopeMirror, EncodesItsText) {
    const RopeMirror mirror("a\nb", 0);
    // With both flags set, the output starts with the three-byte UTF-8 mark and the line feed
    // becomes CR LF.
    EXPECT_EQ(mirror.encode(TextEncoding::utf8(), true, true),
              (Bytes{0xEF, 0xBB, 0xBF, 'a', 0x0D, 0x0A, 'b'}));
    // Latin-1 has no euro sign, so that character comes back; a text that fits gives nothing.
    EXPECT_EQ(RopeMirror("a\u20ACb", 0).unencodable(TextEncoding::latin1()), "\u20AC");
    EXPECT_EQ(mirror.unencodable(TextEncoding::latin1()), std::nullopt);
}

TEST(RopeMirror, ReadersNeverSeeHalfADelta) {
    // Each delta rewrites every 100-character block; a reader between two of its changes would
    // see two letters.
    constexpr std::uint64_t kBlocks = 40, kBlock = 100;
    RopeMirror mirror(std::string(kBlocks * kBlock, 'a'), 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (std::uint64_t revision = 0; revision < 300; ++revision) {
            // The text starts as all "a", so beginning with "b" makes every delta change every
            // letter.
            const char letter = revision % 2 == 0 ? 'b' : 'a';
            Changes changes;
            for (std::uint64_t block = 0; block < kBlocks; ++block)
                changes.push_back({block * kBlock, (block + 1) * kBlock, std::string(kBlock, letter)});
            // All forty changes go in as one delta. Each replaces a block with one of equal
            // length, so the size stays the same throughout.
            mirror.apply_delta(revision, revision + 1, changes, std::nullopt);
        }
        done = true;
    });
    // Only this thread touches the count, so it needs no atomic.
    int mixed = 0;
    while (!done) {
        const std::string text = mirror.text();
        // The size is tested first, so front() is not reached on an empty text. After that, one
        // letter unlike the first is enough to show a torn read.
        if (text.size() != kBlocks * kBlock || text.find_first_not_of(text.front()) != std::string::npos)
            ++mixed;
    }
    writer.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(mirror.revision(), 300u);
}

TEST(RopeMirror, SnapshotsTakenDuringEditsStayWholeAndApart) {
    // A writer types "x" at random places while this thread takes snapshots, edits them with "y"
    // and encodes the mirror: edits done in place must never reach a node another copy holds.
    std::string base;
    // The text holds no "x" and no "y", so taking those letters out of an edited copy must give
    // exactly this text back.
    for (int i = 0; i < 3000; ++i) base += "ab\u00E9\U0001F600\n";
    RopeMirror mirror(base, 0);
    constexpr std::uint64_t kDeltas = 3000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::mt19937_64 rng(3);
        // Offsets inside a surrogate pair are refused; a few more tries make up for them.
        for (std::uint64_t revision = 0, tries = 0; revision < kDeltas && tries < 2 * kDeltas; ++tries) {
            // Only this thread edits the mirror, so the length cannot change between this read and
            // the delta below.
            const std::uint64_t at = std::uniform_int_distribution<std::uint64_t>(0, mirror.len_utf16())(rng);
            // The revision moves only when the delta was accepted; a refused one is tried again at
            // another offset.
            if (!refusal([&] { mirror.apply_delta(revision, revision + 1, {{at, at, "x"}}, std::nullopt); }))
                ++revision;
        }
        done = true;
    });
    // Works on its own copy and returns the text without the letter, along with how often it
    // occurred.
    auto without = [](std::string text, char letter) {
        const auto count = std::erase(text, letter);
        return std::pair{text, static_cast<std::uint64_t>(count)};
    };
    // At least 200 rounds, and on until the writer is done, so that snapshots keep overlapping
    // with edits.
    for (int round = 0; round < 200 || !done; ++round) {
        const auto snapshot = mirror.snapshot();
        // Asked of the snapshot and not of the mirror, which may have moved on by now.
        const std::uint64_t revision = snapshot->revision();
        // The start and the end are valid offsets in any text, so this delta cannot split a pair.
        snapshot->apply_delta(revision, revision + 1,
                              {{0, 0, "y"}, {snapshot->len_utf16(), snapshot->len_utf16(), "y"}},
                              std::nullopt);
        const auto [text, ys] = without(snapshot->text(), 'y');
        EXPECT_EQ(ys, 2u);
        // Each accepted delta adds one "x" and one revision, so a snapshot taken at revision 5
        // holds exactly five of them. Any other count means text and revision were not copied
        // together, or later edits reached the snapshot.
        EXPECT_EQ(without(text, 'x'), std::pair(base, revision));
        // The writer goes on, so the number of "x" is unknown here and only the rest is compared.
        // A "y" left in it would be a snapshot's edit that had reached the mirror.
        const Bytes saved = mirror.encode(TextEncoding::utf8(), false, false);
        EXPECT_EQ(without(std::string(saved.begin(), saved.end()), 'x').first, base);
    }
    writer.join();
    EXPECT_EQ(without(mirror.text(), 'x'), std::pair(base, kDeltas));
}

TEST(PoisonableMutex, StaysBrokenAfterAFaultButNotAfterACoreError) {
    PoisonableMutex lock;
    EXPECT_EQ(lock.run([] { return 42; }), 42);
    // A core error passes through to the caller and leaves the lock usable, as the next call
    // shows.
    EXPECT_THROW(lock.run([]() -> int { throw CoreError(CoreError::InvalidRange{}); }), CoreError);
    EXPECT_EQ(lock.run([] { return 1; }), 1);

    // Any other exception may have left the guarded state half changed, so it marks the lock as
    // broken.
    EXPECT_THROW(lock.run([] { throw std::runtime_error("fault"); }), std::runtime_error);
    bool ran = false;
    // A broken lock throws before it calls the function, so ran must stay false.
    EXPECT_THROW(lock.run([&] { ran = true; }), std::logic_error);
    EXPECT_FALSE(ran);
}

// Random deltas against a std::u16string that the test edits by the rules as written: offsets of
// the base text, applied from last to first.
class DeltaSource {
public:
    // The same seed gives the same texts and deltas, as long as the calls come in the same order.
    explicit DeltaSource(std::uint64_t seed) : rng_(seed) {}

    // Both lists have one entry for each change, at the same index.
    struct Delta {
        Changes changes;
        std::vector<std::u16string> inserts;  // the same texts in UTF-16, for the model
    };

    // A number from 0 to n - 1. n must be at least 1, as 0 would wrap around to the largest value.
    std::uint64_t below(std::uint64_t n) {
        return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng_);
    }
    int percent() { return static_cast<int>(below(100)); }
    // Atoms are not characters: a CR LF counts as one atom and adds two.
    std::u32string text(std::uint64_t atoms) { return random_text(rng_, atoms); }

    // Sorted, not overlapping, whole surrogate pairs only; several empty ranges may share an
    // offset. Mostly typing-sized, with pastes and cuts big enough to split and merge many chunks.
    Delta valid(const std::u16string& model) {
        const std::uint64_t n = model.size();
        const int count_pick = percent();
        // No change in 5 percent of deltas, one in 50, two to four in 35, and five to twelve in
        // 10.
        const std::uint64_t count = count_pick < 5    ? 0
                                    : count_pick < 55 ? 1
                                    : count_pick < 90 ? 2 + below(3)
                                                      : 5 + below(8);
        // Moves an offset between the halves of a pair one unit on: in a text of one emoji, 1
        // becomes 2. The two ends of the text never split a pair.
        auto boundary = [&](std::uint64_t at) {
            return at > 0 && at < n && testing::is_low_surrogate(model[at]) ? at + 1 : at;
        };
        Delta delta;
        std::uint64_t end = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            // The first change may start anywhere. A later one touches the one before it in 15
            // percent of cases, and otherwise starts at most 300 units further on.
            const std::uint64_t gap = i == 0           ? below(n + 1)
                                      : percent() < 15 ? 0
                                                       : below(std::min<std::uint64_t>(n - end, 300) + 1);
            // Starts at or after the last end, and boundary only moves to the right, so ranges
            // cannot overlap or go out of order.
            const std::uint64_t from = boundary(std::min(n, end + gap));
            const std::uint64_t room = n - from;
            const int span_pick = percent();
            // Mostly nothing or up to 20 units. A range over all the remaining room has a chance
            // of 1 percent, but 7 once the text passes 25,000 units, which counters the growth
            // from large pastes.
            const std::uint64_t span = span_pick < 30   ? 0
                                       : span_pick < 90 ? below(std::min<std::uint64_t>(room, 20) + 1)
                                       : span_pick < (n > 25000 ? 93 : 99)
                                           ? below(std::min<std::uint64_t>(room, 3000) + 1)
                                           : below(room + 1);
            const std::uint64_t to = boundary(from + span);
            const int insert_pick = percent();
            // Nothing in 30 percent of cases, up to 9 atoms in 62, a paste of 200 to 3,199 in 7,
            // and one of 5,000 to 19,999 in the last.
            const std::uint64_t atoms = insert_pick < 30   ? 0
                                        : insert_pick < 92 ? below(10)
                                        : insert_pick < 99 ? 200 + below(3000)
                                                           : 5000 + below(15000);
            const std::u32string inserted = text(atoms);
            delta.changes.push_back({from, to, to_utf8(inserted)});
            delta.inserts.push_back(to_utf16(inserted));
            end = to;
        }
        return delta;
    }

    // Changes the mirror must refuse with InvalidRange, often behind a valid first change that
    // must not be applied either.
    Changes invalid(const std::u16string& model) {
        const std::uint64_t n = model.size();
        Changes changes;
        if (percent() < 50) changes.push_back({0, 0, "Q"});
        // The other kinds need two offsets at least two apart, so a text under three units only
        // gets a range past its end.
        std::uint64_t kind = n < 3 ? 0 : below(4);
        std::uint64_t pair = std::u16string::npos;
        if (kind == 3) {
            // Searches from a random place onward. When no pair follows, the delta falls back to a
            // range past the end.
            pair = model.find_first_of(u"\xD83D\xDBFF", below(n));  // the leading halves we generate
            if (pair == std::u16string::npos) kind = 0;
        }
        const std::uint64_t a = n < 3 ? 0 : below(n - 1);
        // b lies between a + 2 and n. With n = 3 and a = 1, it is 3. The gap of two leaves a + 1
        // strictly inside the range from a to b.
        const std::uint64_t b = n < 3 ? 0 : a + 2 + below(n - a - 1);
        switch (kind) {
            case 0:  // past the end
                // The start is within the text, at most three units before its end, so only the
                // far end is out of range.
                changes.push_back({n - below(std::min<std::uint64_t>(n, 3) + 1), n + 1 + below(5), ""});
                break;
            case 1:  // out of order, or overlapping
                if (percent() < 50) {
                    changes.push_back({b, b, "x"});
                    changes.push_back({a, a, "y"});
                } else {
                    // The second change starts one unit into the first, so the two overlap while
                    // each is well formed by itself.
                    changes.push_back({a, b, ""});
                    changes.push_back({a + 1, b, "z"});
                }
                break;
            case 2:  // from after to
                changes.push_back({b, a, ""});
                break;
            default:  // between the halves of a surrogate pair
                // Either an insert between the halves or a range that removes only the leading
                // one.
                changes.push_back(percent() < 50 ? TextChange{pair + 1, pair + 1, "s"}
                                                 : TextChange{pair, pair + 1, ""});
                break;
        }
        return changes;
    }

private:
    std::mt19937_64 rng_;
};

void apply_to_model(std::u16string& model, const DeltaSource::Delta& delta) {
    // Working backwards keeps the offsets still to come valid, since an edit only shifts what
    // follows it. Inserts at one offset also keep their order: for "A" then "B", the B goes in
    // first and the A lands before it. An empty delta skips the loop.
    for (std::size_t i = delta.changes.size(); i-- > 0;) {
        const auto& change = delta.changes[i];
        model.replace(change.from, change.to - change.from, delta.inserts[i]);
    }
}

// Everything the mirror tells about its text, against the model.
void expect_mirrors(const RopeMirror& mirror, const std::u16string& model, std::uint64_t revision,
                    std::uint64_t head_chars) {
    const std::u32string chars = to_utf32(model);
    const std::string text = to_utf8(chars);
    ASSERT_EQ(mirror.revision(), revision);
    ASSERT_EQ(mirror.len_utf16(), model.size());
    ASSERT_EQ(mirror.len_utf8(), text.size());
    ASSERT_EQ(mirror.text(), text);
    ASSERT_EQ(mirror.hash(), fnv_utf16(model));
    // At most one more than the text holds, so asking past the end is still tried.
    head_chars = std::min<std::uint64_t>(head_chars, chars.size() + 1);
    ASSERT_EQ(mirror.head(head_chars), to_utf8(std::u32string_view(chars).substr(0, head_chars)));
}

TEST(RopeMirror, TenThousandRandomDeltasMatchAUtf16String) {
    // The seed is printed and can be set from the environment, so a failing run can be repeated.
    DeltaSource source(testing::test_seed(1102));
    std::u16string model = to_utf16(source.text(10000));
    std::uint64_t revision = 0;
    RopeMirror mirror(to_utf8(model), revision);

    // A snapshot lives for a thousand steps while both it and the mirror are edited.
    struct Snapshot {
        // The snapshot is edited on its own, so it needs its own model and revision beside the
        // mirror's.
        std::unique_ptr<RopeMirror> mirror;
        std::u16string model;
        std::uint64_t revision;
    };
    std::optional<Snapshot> snapshot;

    for (int step = 0; step < 10000; ++step) {
        SCOPED_TRACE(step);
        // Out of a hundred steps, about 8 send a bad range, 2 a wrong base revision and 90 a valid
        // delta.
        const int pick = source.percent();
        if (pick < 8) {
            const Changes changes = source.invalid(model);
            EXPECT_EQ(refusal([&] { mirror.apply_delta(revision, revision + 1, changes, std::nullopt); }),
                      kInvalidRange);
        } else if (pick < 10) {
            // One to three above the current revision. The changes themselves are valid, so the
            // revision is the only reason to refuse them.
            const std::uint64_t base = revision + 1 + source.below(3);
            EXPECT_EQ(refusal([&] {
                          mirror.apply_delta(base, base + 1, source.valid(model).changes, std::nullopt);
                      }),
                      CoreError(CoreError::RevisionMismatch{base, revision}));
        } else {
            const DeltaSource::Delta delta = source.valid(model);
            // The model goes first, because the expected hash is that of the text after the delta.
            apply_to_model(model, delta);
            // Revisions need not grow.
            const std::uint64_t next = source.percent() < 98 ? revision + 1 : source.below(1000);
            const int hash_pick = source.percent();
            std::optional<std::uint32_t> expected;
            if (hash_pick < 6) expected = fnv_utf16(model);
            // Flipping one bit makes a hash that is sure to differ from the right one.
            if (hash_pick == 6) expected = fnv_utf16(model) ^ 1;
            const auto error = refusal([&] { mirror.apply_delta(revision, next, delta.changes, expected); });
            EXPECT_EQ(error, hash_pick == 6 ? std::optional(kHashMismatch) : std::nullopt);
            // Moves on even after a hash mismatch, because the mirror keeps such a delta.
            revision = next;
        }
        expect_mirrors(mirror, model, revision, source.below(model.size() + 2));
        // A failed ASSERT in the helper only ends the helper. Without this check, one error would
        // be repeated in all the steps after it.
        if (::testing::Test::HasFatalFailure()) return;

        if (snapshot && source.percent() < 5) {
            const DeltaSource::Delta delta = source.valid(snapshot->model);
            // Uses the snapshot's own revision, which has no tie to the mirror's once the two are
            // apart.
            snapshot->mirror->apply_delta(snapshot->revision, snapshot->revision + 1, delta.changes,
                                          std::nullopt);
            apply_to_model(snapshot->model, delta);
            ++snapshot->revision;
        }
        if (step % 1000 == 999) {
            // The old snapshot is compared one last time before the next replaces it, which shows
            // that up to a thousand edits of the mirror never reached it.
            if (snapshot) expect_mirrors(*snapshot->mirror, snapshot->model, snapshot->revision, 10);
            snapshot = Snapshot{mirror.snapshot(), model, revision};
        }
    }
}

}  // namespace
}  // namespace tovra::core
