// WikiIndexTest.cpp - which note a wiki name leads to on real folders, the names offered, and
// the scan's cache and waiting requests on a manual clock, without a display.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "editor/WikiIndex.hpp"
#include "platform/MainQueue.hpp"
#include "platform/SerialQueue.hpp"
#include "testing/MainLoop.hpp"
#include "testing/TempDir.hpp"

namespace tovra::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Covers the index in two halves. The first works on real folders: walk() lists the files, order()
// ranks them for a document, and file() or names() reads a list. The second asks files() with a
// walker that stops inside each scan until the test lets it go, so a root can change or the index
// can vanish in mid-scan; the cache's age comes from a clock the test moves. Scans run on their
// own queue, and waiting answers arrive while the test pumps the main loop.
TEST(WikiIndex, NamesResolveInOrderOnRealFolders) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        const char* root;      // below the case's folder
        const char* document;  // below the case's folder
        std::string name;
        const char* want;  // below the case's folder; empty: nothing
    };
    // Entries of the root are level 1, so seven folders put eight.md on level 8, the last one
    // listed.
    const std::string deep8 = "1/2/3/4/5/6/7/eight.md";
    const std::string deep9 = "1/2/3/4/5/6/7/8/nine.md";
    // "Notes" finds z/notes, since a match of the whole name, case ignored, beats the root's
    // Notes.md, which fits only with ".md" added. "CAFE" with a combining accent finds the file
    // written with one composed letter. "../x" from in/doc.md leaves the root and still finds
    // x.md, though the walk of in/ never listed it. "x.md/z" makes x.md a folder, so the name
    // leads to nothing.
    const Case cases[] = {
        {"the document's folder first", {"a.md", "sub/a.md"}, "", "sub/doc.md", "a", "sub/a.md"},
        {"the root's own from the root", {"a.md", "sub/a.md"}, "", "doc.md", "a", "a.md"},
        {"fewer components", {"deep/x/a.md", "b/a.md"}, "", "d/doc.md", "a", "b/a.md"},
        {"then path order", {"c/a.md", "b/a.md"}, "", "d/doc.md", "a", "b/a.md"},
        {"the exact name before \".md\"", {"Notes.md", "z/notes"}, "", "doc.md", "Notes", "z/notes"},
        {"a decomposed name, any case", {"Caf\u00e9.md"}, "", "doc.md", "CAFE\u0301", "Caf\u00e9.md"},
        {"level 8 listed", {deep8}, "", "doc.md", "eight", deep8.c_str()},
        {"level 9 not", {deep9}, "", "doc.md", "nine", ""},
        {"hidden folders", {".hidden/h.md"}, "", "doc.md", "h", ""},
        {"hidden files", {".h.md"}, "", "doc.md", ".h", ""},
        {"\"./\" in the root", {"in/y.md"}, "in", "in/doc.md", "./y", "in/y.md"},
        {"\"../\" outside the root", {"x.md", "in/y.md"}, "in", "in/doc.md", "../x", "x.md"},
        {"\"../\" to a folder", {"in/y.md", "x.md/z"}, "in", "in/doc.md", "../x.md", ""},
        {"nothing of that name", {"a.md"}, "", "doc.md", "b", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const auto& file : c.files) dir.write(file, "x");
        const auto root = *c.root ? dir / c.root : dir.path();
        const auto document = dir / c.document;
        ManualClock clock;
        MainQueue queue;
        WikiIndex index(clock, queue, nullptr, {[&] { return std::optional(root); }, [&] { return std::optional(document); }});
        auto files = WikiIndex::walk(root);
        WikiIndex::order(files, document.parent_path());
        const auto found = index.file(c.name, files);
        EXPECT_EQ(found, *c.want ? std::optional(dir / c.want) : std::nullopt);
    }
}

TEST(WikiIndex, SymbolicLinksAreNeitherListedNorEntered) {
    TempDir dir;
    dir.write("real/r.md", "x");
    dir.symlink((dir / "real/r.md").string(), "notes/link.md");
    // Were the link entered, r.md would appear as notes/linked/r.md. Both targets exist, so a
    // broken link is not why they are left out.
    dir.symlink((dir / "real").string(), "notes/linked");
    dir.write("notes/own.md", "x");
    EXPECT_EQ(WikiIndex::walk(dir / "notes"), WikiIndex::Files{dir / "notes/own.md"});
}

TEST(WikiIndex, TheBudgetEndsTheWalk) {
    TempDir dir;
    // Every entry counts, folders too: a folder alone uses up a budget of one.
    dir.write("f/a.md");
    EXPECT_TRUE(WikiIndex::walk(dir.path(), 1).empty());
    EXPECT_EQ(WikiIndex::walk(dir.path(), 2).size(), 1u);

    const auto many = dir.mkdir("many");
    for (std::size_t i = 0; i <= WikiIndex::kBudget; ++i) {
        const auto file = many / (std::to_string(i) + ".md");
        const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    EXPECT_EQ(WikiIndex::walk(many).size(), WikiIndex::kBudget) << "the 50,001st entry ends it";
}

// Depth first in directory order, every entry counted: what the walk gives, though it lists the
// folders on several threads.
void depthFirst(const fs::path& folder, int level, std::size_t budget, std::size_t& seen, WikiIndex::Files& files, bool& going) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        // Shared by all levels: once the budget runs out in an inner folder, each caller stops at
        // its next entry.
        if (!going) return;
        if (entry.path().filename().native()[0] == '.') continue;
        // Tested before counting, so a tree with exactly budget entries is listed in full and only
        // one more ends the walk.
        if (seen == budget) {
            going = false;
            return;
        }
        ++seen;
        // An entry below the deepest level still uses up budget, though it is neither listed nor
        // entered.
        if (level > WikiIndex::kDeepest) continue;
        if (entry.is_symlink()) continue;
        if (entry.is_regular_file()) files.push_back(entry.path());
        if (entry.is_directory()) depthFirst(entry.path(), level + 1, budget, seen, files, going);
    }
}

TEST(WikiIndex, AnyBudgetTakesTheDepthFirstPrefix) {
    TempDir dir;
    for (int a = 0; a < 12; ++a)
        for (int b = 0; b < 6; ++b)
            for (int f = 0; f < 5; ++f) dir.write("f" + std::to_string(a) + "/g" + std::to_string(b) + "/n" + std::to_string(f) + ".md", "x");
    // The loops make 12 * (1 + 6 * (1 + 5)) = 444 entries. This adds the folders 1 to 9, the ninth
    // counted but not entered, for 453 in all, so the budget of 452 stops just at the last one.
    dir.write("1/2/3/4/5/6/7/8/9/deep.md", "x");
    for (const std::size_t budget : {std::size_t{1}, std::size_t{5}, std::size_t{40}, std::size_t{97}, std::size_t{300},
                                     std::size_t{452}, WikiIndex::kBudget}) {
        SCOPED_TRACE(budget);
        WikiIndex::Files want;
        std::size_t seen = 0;
        bool going = true;
        depthFirst(dir.path(), 1, budget, seen, want, going);
        EXPECT_EQ(WikiIndex::walk(dir.path(), budget), want);
    }
}

TEST(WikiIndex, NamesForCompletion) {
    // PLAN.md repeats Plan in another case and is dropped, the first spelling kept. ".md" is cut
    // in any case, as in x.MD, but ".markdown" stays, and a file called just ".md" keeps its name
    // rather than become empty.
    EXPECT_EQ(WikiIndex::names({"/n/Plan.md", "/n/b/plan.markdown", "/n/c/PLAN.md", "/n/x.MD", "/n/.md"}),
              (std::vector<std::string>{"Plan", "plan.markdown", "x", ".md"}));
}

// A walker the test lets go of one scan at a time, recording the roots it was given.
class Gate {
public:
    WikiIndex::Walker walker(WikiIndex::Files files) {
        return [this, files](const fs::path& root) {
            std::unique_lock lock(mutex_);
            roots_.push_back(root);
            // Scans are numbered from 1 and each waits for as many openings. With two openings
            // made early, scans 1 and 2 pass without stopping; the count is not used up.
            const auto number = roots_.size();
            changed_.notify_all();
            changed_.wait(lock, [&] { return opened_ >= number; });
            WikiIndex::Files out;
            for (const auto& file : files) out.push_back(root / file);
            return out;
        };
    }
    void open() {
        std::lock_guard lock(mutex_);
        ++opened_;
        changed_.notify_all();
    }
    /// Waits until `count` scans have begun.
    void began(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return roots_.size() >= count; });
    }
    std::vector<fs::path> roots() {
        std::lock_guard lock(mutex_);
        return roots_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<fs::path> roots_;
    std::size_t opened_ = 0;
};

class WikiCacheTest : public ::testing::Test {
protected:
    WikiCacheTest() {
        // The walker gives b.md before a.md so that sorted answers show the index ordering them.
        // The root is read through a function, so a test changes it by setting the field.
        index = std::make_unique<WikiIndex>(
            clock, queue, &scans, WikiIndex::Window{[this] { return root; }, [this] { return std::optional(*root / "doc.md"); }},
            gate.walker({"b.md", "a.md"}));
    }
    ~WikiCacheTest() override {
        // Lets any scan still waiting end, so the queue can stop.
        for (int i = 0; i < 8; ++i) gate.open();
        scans.sync();
    }

    /// Asks for the files; the answers are appended to `answers` tagged `tag`.
    void ask(const std::string& tag) {
        index->files([this, tag](const WikiIndex::Files& files) { answers.emplace_back(tag, files); });
    }

    std::optional<fs::path> root = fs::path("/notes");
    ManualClock clock;
    MainQueue queue;
    Gate gate;
    // Declared after the gate and so destroyed before it: a scan still held uses the gate's mutex.
    SerialQueue scans{true};
    std::unique_ptr<WikiIndex> index;
    std::vector<std::pair<std::string, WikiIndex::Files>> answers;
};

TEST_F(WikiCacheTest, OneScanServesTheWaitingAndTheNextFiveSeconds) {
    ask("1");
    ask("2");
    ask("3");
    gate.began(1);
    gate.open();
    ASSERT_TRUE(pumpUntil([&] { return answers.size() == 3; }));
    const WikiIndex::Files sorted{"/notes/a.md", "/notes/b.md"};
    EXPECT_EQ(answers, (decltype(answers){{"1", sorted}, {"2", sorted}, {"3", sorted}}));

    clock.advance(4900ms);
    ask("cached");
    EXPECT_EQ(answers.size(), 4u) << "answered before files() returned";
    // 4,900 + 100 ms makes exactly five seconds, which already counts as stale, so a second scan
    // is needed.
    clock.advance(100ms);
    ask("stale");
    EXPECT_EQ(answers.size(), 4u);
    gate.began(2);
    gate.open();
    ASSERT_TRUE(pumpUntil([&] { return answers.size() == 5; }));
    EXPECT_EQ(gate.roots().size(), 2u);

    root = std::nullopt;
    ask("no root");
    EXPECT_EQ(answers.back(), (std::pair<std::string, WikiIndex::Files>{"no root", {}}));
}

TEST_F(WikiCacheTest, ARootChangedDuringTheScanIsScannedAgain) {
    ask("1");
    gate.began(1);
    // The scan already holds /notes, so its list is out of date; request 2 joins the wait instead
    // of being given it.
    root = fs::path("/other");
    ask("2");
    gate.open();
    // The second scan starts from the first one's result, on this thread.
    ASSERT_TRUE(pumpUntil([&] { return gate.roots().size() == 2; }));
    EXPECT_TRUE(answers.empty()) << "the first scan's list was dropped";
    gate.open();
    ASSERT_TRUE(pumpUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(gate.roots(), (std::vector<fs::path>{"/notes", "/other"}));
    const WikiIndex::Files other{"/other/a.md", "/other/b.md"};
    EXPECT_EQ(answers, (decltype(answers){{"1", other}, {"2", other}}));
    ask("cached");
    EXPECT_EQ(answers.size(), 3u);
    EXPECT_EQ(gate.roots().size(), 2u);
}

TEST_F(WikiCacheTest, AnIndexGoneDuringTheScanAnswersNothing) {
    ask("1");
    gate.began(1);
    index.reset();
    // The held scan has to be let go before sync(), which would otherwise wait for it without end.
    gate.open();
    scans.sync();
    bool after = false;
    // Relies on the queue running its posts in order: when this one has run, anything the scan
    // posted has run too, so an answer would be there by now.
    queue.post([&] { after = true; });
    ASSERT_TRUE(pumpUntil([&] { return after; }));
    EXPECT_TRUE(answers.empty());
}

}  // namespace
}  // namespace tovra::test
