// Walking, ignore rules and file listing, checked against git and ripgrep where they exist.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "common/core_error.hpp"
#include "notes/files.hpp"
#include "search/gitignore.hpp"
#include "search/list_files.hpp"
#include "search/parallel_sort.hpp"
#include "search/path_text.hpp"
#include "search/walker.hpp"
#include "search_test_support.hpp"

namespace tovra::core {
namespace {

using test::PrivateHome;
using test::TempDir;
using test::quoted;

// Each call gets its own CancelToken that nobody cancels, so the listing runs to its end. The
// paths that come back are relative to root, which lets the tests compare them with plain
// literals.
std::vector<std::string> list(const std::string& root, bool hidden) {
    CancelToken token;
    return list_files(root, hidden, token);
}

TEST(GlobMatch, FollowsGitWildcards) {
    struct Case { const char* glob; const char* text; bool want; };
    const Case cases[] = {
        {"*.md", "a.md", true},          {"*.md", "dir/a.md", false},
        {"a?c", "abc", true},            {"a?c", "a/c", false},
        {"?", "\xC3\xA9", true},         // one character, two bytes
        {"a*b", "a/b", false},           {"a**b", "a/b", false},  // "**" not between slashes is "*"
        {"a/**/b", "a/b", true},         {"a/**/b", "a/x/y/b", true},
        {"**/foo", "foo", true},         {"**/foo", "a/b/foo", true},
        {"foo/**", "foo/a/b", true},     {"foo/**", "foo", false},
        {"[a-c]x", "bx", true},          {"[!a-c]x", "bx", false},
        {"[^a-c]x", "dx", true},         {"[]]", "]", true},
        {"[[:digit:]]z", "5z", true},    {"[[:upper:]]", "a", false},
        {"[a/]", "/", false},            {"\\*", "*", true},
        {"\\*", "a", false},             {"*", "", true},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since one EXPECT_EQ serves the whole table.
        SCOPED_TRACE(std::string(c.glob) + " ~ " + c.text);
        EXPECT_EQ(glob_match(c.glob, c.text), c.want);
    }
}

TEST(IgnoreFile, ReadsGitSyntax) {
    // The path is relative to the folder that holds the ignore file, and dir says whether it names
    // a folder, which decides rules ending in a slash. Whitelist differs from None: it means a "!"
    // rule matched last, not that no rule matched.
    struct Case { const char* name; const char* file; const char* path; bool dir; IgnoreMatch want; };
    const Case cases[] = {
        {"basename at any depth", "# note\n*.log\n", "x/y/a.log", false, IgnoreMatch::Ignore},
        {"leading slash anchors", "/root.md\n", "sub/root.md", false, IgnoreMatch::None},
        {"anchored at the top", "/root.md\n", "root.md", false, IgnoreMatch::Ignore},
        {"middle slash anchors", "doc/*.md\n", "x/doc/a.md", false, IgnoreMatch::None},
        {"star stays in a folder", "doc/*.md\n", "doc/x/a.md", false, IgnoreMatch::None},
        {"folders only: folder", "build/\n", "build", true, IgnoreMatch::Ignore},
        {"folders only: file", "build/\n", "build", false, IgnoreMatch::None},
        {"last rule wins", "*.md\n!keep.md\n", "keep.md", false, IgnoreMatch::Whitelist},
        {"negation then rule", "!keep.md\n*.md\n", "keep.md", false, IgnoreMatch::Ignore},
        {"escaped hash", "\\#hash.md\n", "#hash.md", false, IgnoreMatch::Ignore},
        {"escaped bang", "\\!bang.md\n", "!bang.md", false, IgnoreMatch::Ignore},
        {"trailing spaces cut", "trail.md   \n", "trail.md", false, IgnoreMatch::Ignore},
        {"escaped trailing space", "space\\ \n", "space ", false, IgnoreMatch::Ignore},
        {"case matters", "Case.md\n", "case.md", false, IgnoreMatch::None},
        {"unclosed class dropped", "[abc\nz.md\n", "[abc", false, IgnoreMatch::None},
        {"CR LF lines", "a.md\r\nb.md\r\n", "a.md", false, IgnoreMatch::Ignore},
        {"byte-order mark", "\xEF\xBB\xBF" "a.md\n", "a.md", false, IgnoreMatch::Ignore},
        {"prefix pattern", "draft*\n", "d/drafts.md", false, IgnoreMatch::Ignore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row parses its own file text, so no rule carries over from one row to the next.
        EXPECT_EQ(IgnoreFile::parse(c.file).match(c.path, c.dir), c.want);
    }
}

TEST(ListFiles, ListsNoteFilesInByteOrder) {
    TempDir dir;
    for (const char* f : {"b.md", "a.md", "sub/c.md", "img.png", "notes.txt", "Z.md", "x.MD"}) dir.write(f, "x\n");
    // Byte order puts "Z.md" first, as Z is 0x5A and a is 0x61. "x.MD" is listed because the
    // ending counts in capitals too, and "img.png" is left out as it is no note file.
    EXPECT_EQ(list(dir.path(), false),
              (std::vector<std::string>{"Z.md", "a.md", "b.md", "notes.txt", "sub/c.md", "x.MD"}));
    // The same root given with a trailing slash, and through a symbolic link, lists the same.
    EXPECT_EQ(list(dir.path().string() + "/", false), list(dir.path(), false));
    // A link given as the root is followed, unlike links met inside the tree, which
    // LinksContributeNothing covers.
    TempDir other;
    other.symlink(dir.path(), "link");
    EXPECT_EQ(list(other / "link", false), list(dir.path(), false));
}

TEST(ListFiles, HiddenEntriesOnlyWhenAsked) {
    TempDir dir;
    for (const char* f : {"a.md", ".hidden.md", ".cache/x.md", "sub/.deep/y.md"}) dir.write(f, "x\n");
    // "sub/.deep/y.md" goes missing although neither "sub" nor "y.md" is hidden: one hidden folder
    // on the way is enough to leave out what lies below it.
    EXPECT_EQ(list(dir.path(), false), (std::vector<std::string>{"a.md"}));
    EXPECT_EQ(list(dir.path(), true),
              (std::vector<std::string>{".cache/x.md", ".hidden.md", "a.md", "sub/.deep/y.md"}));
}

TEST(ListFiles, GitIgnoreCountsOnlyInsideAWorkTree) {
    // Set up before any listing, so that an excludes file in the real home cannot remove names
    // from the results.
    PrivateHome home;
    TempDir dir;
    dir.write(".ignore", "secret.md\n");
    dir.write(".gitignore", "draft.md\n");
    for (const char* f : {"a.md", "secret.md", "draft.md"}) dir.write(f, "x\n");
    // Without a ".git" the .ignore rule already drops secret.md, while draft.md stays because
    // .gitignore has no say yet.
    EXPECT_EQ(list(dir.path(), false), (std::vector<std::string>{"a.md", "draft.md"}));
    // An empty ".git" folder is enough to make this a work tree; no repository has to be
    // initialised.
    dir.mkdir(".git");
    EXPECT_EQ(list(dir.path(), false), (std::vector<std::string>{"a.md"}));
}

TEST(ListFiles, ExcludeFilesApplyOnlyInsideAWorkTree) {
    PrivateHome home;
    home.dir().write(".config/git/ignore", "globally.md\n");  // the default place, no configuration
    TempDir dir;
    // A work tree whose ".git" is a file pointing at the real Git folder, as worktrees have.
    dir.write("real.git/info/exclude", "excluded.md\n");
    // The relative gitdir starts from the folder holding this file, so "../real.git" seen from
    // "tree" is the real.git written above, with its info/exclude.
    dir.write("tree/.git", "gitdir: ../real.git\n");
    for (const char* f : {"tree/a.md", "tree/globally.md", "tree/excluded.md"}) dir.write(f, "x\n");
    EXPECT_EQ(list(dir / "tree", false), (std::vector<std::string>{"a.md"}));
    // The rules themselves stay on disk, in the home folder and in real.git. With the pointer gone
    // they no longer apply to "tree", so all three files come back.
    std::filesystem::remove(dir / "tree/.git");
    EXPECT_EQ(list(dir / "tree", false), (std::vector<std::string>{"a.md", "excluded.md", "globally.md"}));
}

TEST(ListFiles, LinksContributeNothing) {
    TempDir dir;
    dir.write("real/a.md", "x\n");
    dir.symlink("real/a.md", "root/link.md");
    // The target lies outside "root", so a walker that went through the link would list
    // "folder/a.md".
    dir.symlink(dir / "real", "root/folder");
    dir.write("root/own.md", "x\n");
    EXPECT_EQ(list(dir / "root", false), (std::vector<std::string>{"own.md"}));
}

TEST(ListFiles, RepairsInvalidNamesAndSurvivesAMissingRoot) {
    TempDir dir;
    // 0xFF and 0xFE can never occur in UTF-8. Each of the two bytes becomes its own U+FFFD (EF BF
    // BD), hence two replacement characters in the expected name, while the valid two-byte
    // character in the other name is kept.
    dir.write("bad\xFF\xFEname.md", "x\n");
    dir.write("ok\xC3\xA9.md", "x\n");
    EXPECT_EQ(list(dir.path(), false),
              (std::vector<std::string>{"bad\xEF\xBF\xBD\xEF\xBF\xBDname.md", "ok\xC3\xA9.md"}));
    // A root that does not exist, and one that lies below a regular file, both give an empty list
    // instead of an exception.
    EXPECT_TRUE(list(dir / "missing", false).empty());
    EXPECT_TRUE(list(dir / "ok\xC3\xA9.md/below", false).empty());
}

TEST(Walker, ReportsLinksErrorsAndHonoursSkipAndQuit) {
    TempDir dir;
    dir.write("keep/a.md", "x\n");
    dir.write("skip/b.md", "x\n");
    dir.symlink("keep/a.md", "link.md");
    std::mutex mutex;
    std::multiset<std::string> seen;
    std::atomic<int> links{0};
    // run takes a function that makes visitors. What the visitors share has to stand up to calls
    // from several threads, so the set is guarded by the mutex and the link counter is atomic, as
    // it is raised before the lock is taken.
    walker(dir.path(), false).run([&]() -> WalkVisitor {
        return [&](const WalkEntry& e) {
            if (e.kind == EntryKind::Symlink) ++links;
            std::lock_guard lock(mutex);
            seen.insert(std::string(e.rel));
            // Skip is answered for the folder itself, so "skip" has been recorded by then but
            // "skip/b.md" must not follow.
            return e.rel == "skip" ? WalkState::Skip : WalkState::Continue;
        };
    });
    // The root is reported too, with an empty relative path. A multiset is compared so that an
    // entry visited twice would fail the test.
    EXPECT_EQ(seen, (std::multiset<std::string>{"", "keep", "keep/a.md", "link.md", "skip"}));
    EXPECT_EQ(links.load(), 1);

    std::atomic<int> errors{0};
    // A missing root reaches the visitor as a single Error entry; run itself does not throw.
    walker(dir / "missing", false).run([&]() -> WalkVisitor {
        return [&](const WalkEntry& e) {
            errors += e.kind == EntryKind::Error;
            return WalkState::Continue;
        };
    });
    EXPECT_EQ(errors.load(), 1);

    // Fifty more folders leave plenty to visit, so a walker that ignored Quit would be noticed.
    for (int i = 0; i < 50; ++i) dir.write("many/f" + std::to_string(i) + "/n.md", "x\n");
    std::atomic<int> after_quit{0};
    std::atomic<bool> quit{false};
    // One thread makes the count exact: with several, another visitor could already be running
    // when the first one answers Quit.
    walker(dir.path(), false).threads(1).run([&]() -> WalkVisitor {
        return [&](const WalkEntry&) {
            // exchange returns the value from before, so the first call sees false and passes, and
            // any later call sees true and is counted.
            if (quit.exchange(true)) ++after_quit;
            return WalkState::Quit;
        };
    });
    EXPECT_EQ(after_quit.load(), 0);
}

TEST(Walker, SharesTheFilesOfOneFolderBetweenThreads) {
    // One folder of slow files and nothing else to do: the other threads must get some of them,
    // and the folder must stay open for every entry's dir_fd until the last one is visited.
    TempDir dir;
    constexpr int kFiles = 64;
    for (int i = 0; i < kFiles; ++i) dir.write("big/f" + std::to_string(i) + ".md", "x\n");
    std::mutex mutex;
    std::condition_variable shared;
    std::set<std::thread::id> threads;
    std::multiset<std::string> seen;
    int unreadable = 0;
    walker(dir.path(), false).threads(4).run([&]() -> WalkVisitor {
        return [&](const WalkEntry& e) {
            if (e.kind != EntryKind::File) return WalkState::Continue;
            struct stat st;
            // Looks the file up by its bare name relative to dir_fd, which fails if the folder has
            // been closed too early. The name is handed over as a C string, so it must end in a
            // NUL.
            const bool readable = fstatat(e.dir_fd, e.name.data(), &st, 0) == 0;
            std::unique_lock lock(mutex);
            unreadable += !readable;
            seen.insert(std::string(e.rel));
            threads.insert(std::this_thread::get_id());
            // Slow until a second thread shows up, so that handing files over pays.
            shared.notify_all();
            // Waiting releases the mutex, so another thread can get in and add its id. Once two
            // ids are known the wait returns at once; if no second thread came, 64 files of 5 ms
            // would add up to about a third of a second.
            shared.wait_for(lock, std::chrono::milliseconds(5), [&] { return threads.size() > 1; });
            return WalkState::Continue;
        };
    });
    EXPECT_GT(threads.size(), 1u);
    // The multiset counts visits and the set below counts distinct paths. Both being 64 means that
    // no file was lost and none was handed to two threads.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(unreadable, 0);
}

// --- Oracles ---------------------------------------------------------------------------------

std::vector<std::string> rg_files(const std::string& root, bool hidden) {
    // Unsetting RIPGREP_CONFIG_PATH keeps personal ripgrep options out of the comparison. Any exit
    // status is accepted, because rg also exits non-zero when it has no files to print.
    const auto out = test::run_command("env -u RIPGREP_CONFIG_PATH rg --files " +
                                           std::string(hidden ? "--hidden " : "") + quoted(root) + " 2>/dev/null",
                                       true);
    std::vector<std::string> files;
    // rg prints each path with the root in front as it was given: for root "/t/x" the line
    // "/t/x/sub/a.md" becomes "sub/a.md". The root must therefore come without a trailing slash.
    const std::string prefix = root + "/";
    for (const std::string& line : test::lines_of(out.value_or(""))) {
        if (line.rfind(prefix, 0) != 0) continue;
        std::string rel = line.substr(prefix.size());
        if (supported(rel)) files.push_back(path_text(rel));
    }
    // Sorted after path_text, since repairing a name changes its bytes and with them its place.
    // rg's own order is not fixed, as it walks with several threads.
    std::sort(files.begin(), files.end());
    return files;
}

// Every note file under root, hidden ones and the Git folder's contents included.
std::vector<std::string> all_notes(const std::string& root) {
    std::vector<std::string> out;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != decltype(it)(); ++it) {
        // is_regular_file looks through links, so a link to a file has to be ruled out by
        // is_symlink.
        if (it->is_symlink() || !it->is_regular_file()) continue;
        const std::string rel = std::filesystem::relative(it->path(), root).string();
        // Tests the start of the relative path, so this drops the ".git" directly under root and
        // not one further down.
        if (rel.rfind(".git/", 0) == 0) continue;
        if (supported(rel)) out.push_back(rel);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The note files under `root` that git does not ignore, with `repo` the work tree's top.
std::vector<std::string> git_kept(const std::string& repo, const std::string& root) {
    std::vector<std::string> candidates = all_notes(root);
    std::string args;
    // Prefix that turns a path relative to root into one relative to repo: repo "/t" and root
    // "/t/sub" give "sub/", equal paths give an empty prefix. The root has to be repo itself or a
    // folder below it.
    const std::string below = root.size() > repo.size() ? root.substr(repo.size() + 1) + "/" : "";
    for (const std::string& f : candidates) args += " " + quoted(below + f);
    // check-ignore prints the paths that are ignored and exits with 1 when there are none, so a
    // non-zero status is a valid answer here.
    const auto out = test::run_command("git -C " + quoted(repo) + " check-ignore --no-index" + args, true);
    std::set<std::string> ignored;
    // Cuts the prefix off again, so that the names compare equal to the candidates. Walking the
    // sorted candidates afterwards keeps the result in the order list uses.
    for (const std::string& line : test::lines_of(out.value_or(""))) ignored.insert(line.substr(below.size()));
    std::vector<std::string> kept;
    for (const std::string& f : candidates)
        if (!ignored.count(f)) kept.push_back(f);
    return kept;
}

// Needs the PrivateHome to exist already: git reads its configuration from there, and the global
// excludes file is written there.
void make_work_tree(const TempDir& dir, const PrivateHome& home) {
    test::run_command("git init -q " + quoted(dir.path()));
    dir.write(".gitignore", "*.tmp.md\nbuild/\n/anchored.md\nlogs/**\n!logs/keep.md\ndeep/**/x.md\n");
    // The deeper file wins over the one above, so sub/important.tmp.md survives the "*.tmp.md"
    // rule of the top folder.
    dir.write("sub/.gitignore", "local.md\n!important.tmp.md\n*.txt\n");
    dir.write(".git/info/exclude", "excluded.md\n");
    // XDG_CONFIG_HOME points at .config in the private home, so git finds this file, and "~"
    // resolves to the same home.
    home.dir().write(".config/git/config", "[user]\n\tname = t\n[core]\n\texcludesFile = ~/global-ignore\n");
    home.dir().write("global-ignore", "global.md\n");
    for (const char* f :
         {"a.md", "a.tmp.md", "build/b.md", "anchored.md", "sub/anchored.md", "logs/l.md", "logs/keep.md",
          "deep/x.md", "deep/p/q/x.md", "deep/p/y.md", "sub/local.md", "sub/important.tmp.md", "sub/n.txt",
          "sub/inner/local.md", "excluded.md", "sub/excluded.md", "global.md", "sub/global.md",
          ".hidden/h.md", "Upper.MD", "sp ace.md"})
        dir.write(f, "x\n");
}

TEST(ListFilesOracle, MatchesGitInsideAWorkTree) {
    if (!test::have_program("git")) GTEST_SKIP() << "git is not installed";
    PrivateHome home;
    TempDir dir;
    make_work_tree(dir, home);
    // Hidden files are asked for because git_kept starts from all_notes, which does not leave them
    // out.
    const auto listed = list(dir.path(), true);
    EXPECT_EQ(listed, git_kept(dir.path(), dir.path()));
    // A few answers spelt out, so that a shared mistake of both sides would still show.
    for (const char* gone : {"a.tmp.md", "build/b.md", "anchored.md", "logs/l.md", "deep/p/q/x.md",
                             "sub/local.md", "excluded.md", "global.md", "sub/global.md"})
        EXPECT_EQ(std::count(listed.begin(), listed.end(), gone), 0) << gone;
    for (const char* kept : {"a.md", "sub/anchored.md", "sub/important.tmp.md", "deep/p/y.md", ".hidden/h.md"})
        EXPECT_EQ(std::count(listed.begin(), listed.end(), kept), 1) << kept;
}

TEST(ListFilesOracle, MatchesRipgrep) {
    if (!test::have_program("rg")) GTEST_SKIP() << "ripgrep (rg) is not installed";
    PrivateHome home;
    // A work tree holding a nested repository, and a plain folder holding one.
    TempDir tree;
    make_work_tree(tree, home);
    // An .ignore rule outranks a .gitignore one in ripgrep, so "!local.md" restores the file that
    // sub/.gitignore drops, while byignore.md goes.
    tree.write("sub/.ignore", "!local.md\nbyignore.md\n");
    tree.write("sub/byignore.md", "x\n");
    // Makes "nested" a repository of its own within the tree, with a .gitignore that drops n.md
    // and leaves m.md.
    tree.write("nested/.git/HEAD", "ref: refs/heads/main\n");
    tree.write("nested/.gitignore", "n.md\n");
    tree.write("nested/n.md", "x\n");
    tree.write("nested/m.md", "x\n");
    // Both sides have to show this name with the invalid byte repaired; rg_files does so through
    // path_text.
    tree.write("bad\xFFname.md", "x\n");
    tree.symlink("a.md", "linked.md");

    TempDir plain;
    plain.write(".gitignore", "ignored-only-by-git.md\n");
    plain.write(".ignore", "by-dot-ignore.md\nsub/\n");
    for (const char* f : {"ignored-only-by-git.md", "by-dot-ignore.md", "sub/x.md", "k.md", ".h.md", "global.md"})
        plain.write(f, "x\n");
    // Here the outer folder is no work tree but "inner" is, so Git's rules have to be switched on
    // part of the way down. The same home still holds the global excludes file, and global.md
    // exists at both levels to test it.
    plain.write("inner/.git/HEAD", "ref: refs/heads/main\n");
    plain.write("inner/.gitignore", "drop.md\n");
    for (const char* f : {"inner/drop.md", "inner/stay.md", "inner/global.md"}) plain.write(f, "x\n");

    // The last two roots start below the ignore files that concern them, so rules from parent
    // folders are compared as well.
    for (const std::string& root : {tree.path(), plain.path(), tree / "sub", plain / "inner"})
        for (const bool hidden : {false, true}) {
            SCOPED_TRACE(root + (hidden ? " (hidden)" : ""));
            const auto expected = rg_files(root, hidden);
            // If rg failed to run, rg_files would return an empty list; this stops two empty lists
            // from passing as agreement.
            EXPECT_FALSE(expected.empty());
            EXPECT_EQ(list(root, hidden), expected);
        }
}

TEST(ListFilesOracle, IgnoreFilesAboveTheRoot) {
    if (!test::have_program("rg") || !test::have_program("git")) GTEST_SKIP() << "needs rg and git";
    PrivateHome home;
    TempDir dir;
    test::run_command("git init -q " + quoted(dir.path()));
    // "notes/skip/" is anchored at the folder of this file, one above the listed root. It has to
    // be matched against "notes/skip", although the listing itself knows that folder as "skip".
    dir.write(".gitignore", "*.draft.md\nnotes/skip/\n");
    dir.write(".ignore", "private.md\n");
    for (const char* f : {"notes/a.md", "notes/b.draft.md", "notes/skip/c.md", "notes/private.md", "notes/d/e.md"})
        dir.write(f, "x\n");
    const std::string root = dir / "notes";
    EXPECT_EQ(list(root, false), (std::vector<std::string>{"a.md", "d/e.md"}));
    EXPECT_EQ(list(root, false), rg_files(root, false));

    // Outside a work tree the parent's .gitignore no longer counts, its .ignore still does.
    std::filesystem::remove_all(dir / ".git");
    EXPECT_EQ(list(root, false), (std::vector<std::string>{"a.md", "b.draft.md", "d/e.md", "skip/c.md"}));
    EXPECT_EQ(list(root, false), rg_files(root, false));
}

TEST(ListFiles, OneThreadAndManyAgree) {
    TempDir dir;
    for (int i = 0; i < 300; ++i)
        dir.write("d" + std::to_string(i % 17) + "/e" + std::to_string(i % 5) + "/n" + std::to_string(i) + ".md", "x");
    dir.write("d3/.ignore", "e1/\n");
    std::mutex mutex;
    // Collects the files as the walker reports them, without list_files in between. The paths are
    // copied under the lock and sorted at the end, because the order of visits depends on the
    // threads.
    auto collect = [&](unsigned threads) {
        std::vector<std::string> out;
        walker(dir.path(), false).threads(threads).run([&]() -> WalkVisitor {
            return [&](const WalkEntry& e) {
                if (e.kind == EntryKind::File) {
                    std::lock_guard lock(mutex);
                    out.emplace_back(e.rel);
                }
                return WalkState::Continue;
            };
        });
        std::sort(out.begin(), out.end());
        return out;
    };
    // The e1 rule drops i = 71, 156 and 241, the numbers below 300 that leave 3 when divided by 17
    // and 1 when divided by 5. The .ignore file is hidden and so not counted either.
    const auto one = collect(1);
    EXPECT_EQ(one.size(), 300u - 3u);  // d3/e1 held three of them
    EXPECT_EQ(collect(8), one);
    EXPECT_EQ(list(dir.path(), false), one);
}

TEST(ParallelSort, AgreesWithSortForEveryPieceCount) {
    std::mt19937 random(20240611);
    std::vector<std::string> paths;
    // There are 97 * 5000 = 485,000 possible names for 50,000 draws, so some come up more than
    // once and the sort is tested with equal elements too. Equal strings cannot be told apart, so
    // their order among themselves does not matter.
    for (int i = 0; i < 50000; ++i)
        paths.push_back("d" + std::to_string(random() % 97) + "/n" + std::to_string(random() % 5000) + ".md");
    std::vector<std::string> expected = paths;
    std::sort(expected.begin(), expected.end());
    // One thread, powers of two and odd counts, so that uneven splits and merges with a piece left
    // over are covered.
    for (const unsigned threads : {1u, 2u, 3u, 7u, 8u}) {
        SCOPED_TRACE(threads);
        // The sort works in place, so each thread count starts from a fresh unsorted copy.
        std::vector<std::string> sorted = paths;
        parallel_sort(sorted.begin(), sorted.end(), std::less<>(), threads);
        EXPECT_EQ(sorted, expected);
    }
}

}  // namespace
}  // namespace tovra::core
