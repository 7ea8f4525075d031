// LinkRouterTest.cpp - what following each form of link does on real folders, the links a
// missing wiki name stands for, the making of a missing note, and link resolution checked
// against libcurl's URL parser.
#include <gtest/gtest.h>
#include <curl/curl.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "links/LinkRouter.hpp"
#include "links/LinkTarget.hpp"
#include "links/NoteSheet.hpp"
#include "testing/TempDir.hpp"

namespace tovra::test {
namespace {

namespace fs = std::filesystem;
using Kind = LinkAction::Kind;

// One folder holds a target for each form, and the table compares the resulting action with the
// expected one. An expected value of {} is the default action, the answer for a link that leads
// nowhere or must not be opened.
TEST(LinkRouter, EachFormOfLinkHasItsAction) {
    TempDir dir;
    const auto folder = dir.mkdir("Notes");
    dir.write("Notes/Other Note.md", "# Other\n");
    dir.write("Notes/pic.png", "png");
    dir.write("Notes/data.csv", "a,b\n");
    dir.mkdir("Notes/shelf/Idea");
    dir.write("Notes/launch.desktop", "[Desktop Entry]\nType=Application\nExec=true\n");
    // The execute bit is what separates run.sh from data.csv: both are plain files that are not
    // notes, but data.csv is opened as a file and run.sh gives the default action. The launcher is
    // given no such bit here and is still expected to be refused.
    const auto script = dir.write("Notes/run.sh", "echo\n");
    fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
    // This note lies outside the document's folder. It is reached by its full path even from an
    // untitled document, while the bare name "abs.md" from the same document gives nothing, since
    // there is no folder to resolve it against.
    const auto absolute = dir.write("abs.md", "x");

    // The other three sets of facts each change one thing from this one: a root in the sidebar, no
    // document folder, or no window. A case that differs only in its facts therefore shows what
    // that one fact decides.
    const LinkFacts titled{.sidebarRoot = false, .documentFolder = folder};
    const LinkFacts rooted{.sidebarRoot = true, .documentFolder = folder};
    const LinkFacts untitled{.sidebarRoot = false, .documentFolder = std::nullopt};
    const LinkFacts windowless{.sidebarRoot = false, .documentFolder = folder, .window = false};
    struct Case {
        const char* what;
        std::string href;
        LinkFacts facts;
        LinkAction want;
    };
    // With a root the tag loses its leading "##" and is selected; without one the marks stay as
    // the text to search for. A name with no extension is first looked up as it stands, so
    // "shelf/Idea" finds the folder, while "notes/Idea" finds nothing and becomes an offer to
    // create notes/Idea.md. Percent escapes are decoded in both path and fragment, and the scheme
    // of a web address is put in lower case.
    const Case cases[] = {
        {"a tag with a root", "tovra-tag:##project/alpha", rooted, {Kind::selectTag, "project/alpha"}},
        {"a tag without one", "tovra-tag:##project/alpha", titled, {Kind::searchTag, "##project/alpha"}},
        {"a wiki name and fragment", "wiki:Meeting Notes#Agenda", titled, {Kind::wiki, "Meeting Notes", "Agenda"}},
        {"a wiki name alone", "wiki:Ideas", untitled, {Kind::wiki, "Ideas"}},
        {"a note and its fragment", "Other%20Note.md#Part%202", titled,
         {Kind::note, "", "Part 2", folder / "Other Note.md"}},
        {"a missing note", "notes/Idea", titled, {Kind::create, "", std::nullopt, folder / "notes/Idea.md"}},
        {"a missing note, no window", "notes/Idea", windowless, {}},
        {"a folder of that name", "shelf/Idea", titled, {Kind::file, "", std::nullopt, folder / "shelf/Idea"}},
        {"an image", "pic.png", titled, {Kind::file, "", std::nullopt, folder / "pic.png"}},
        {"a missing image", "gone.png", titled, {}},
        {"another file", "data.csv", titled, {Kind::file, "", std::nullopt, folder / "data.csv"}},
        {"an executable file", "run.sh", titled, {}},
        {"a launcher", "launch.desktop", titled, {}},
        {"http", "http://example.org/a", titled, {Kind::address, "http://example.org/a"}},
        {"HTTPS", "HTTPS://example.org/a", titled, {Kind::address, "https://example.org/a"}},
        {"mailto", "mailto:a@example.org", untitled, {Kind::address, "mailto:a@example.org"}},
        {"ftp", "ftp://example.org/a", titled, {}},
        {"absolute, untitled", absolute.string(), untitled, {Kind::note, "", std::nullopt, absolute}},
        {"relative, untitled", "abs.md", untitled, {}},
        {"empty", "", titled, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(routeLink(c.href, c.facts), c.want);
    }
}

// Checks a round trip: the link built for a missing wiki name must, when routed, offer to create
// the very file the name stands for. The link and note columns differ wherever the name needs
// escaping.
TEST(LinkRouter, AMissingWikiNameStandsForANoteBesideTheDocument) {
    TempDir dir;
    const auto folder = dir.mkdir("Notes");
    struct Case {
        const char* name;
        std::optional<std::string> fragment;
        const char* link;
        const char* note;  // the note offered, below the document's folder
    };
    // "Ideas.MD" already has the extension in capitals and gets no second one. "a:b" needs the
    // leading "./", or the text before the colon would read as a URL scheme. The percent sign in
    // "100%" becomes "%25", or it would start an escape when the link is decoded. A question mark
    // may stand unescaped in a fragment, so "?x=1" is unchanged.
    const Case cases[] = {
        {"Ideas", std::nullopt, "Ideas.md", "Ideas.md"},
        {"Ideas.MD", std::nullopt, "Ideas.MD", "Ideas.MD"},
        {"sub/Ideas", std::nullopt, "sub/Ideas.md", "sub/Ideas.md"},
        {"Meeting Notes", "Part 2", "Meeting%20Notes.md#Part%202", "Meeting Notes.md"},
        {"a:b", std::nullopt, "./a:b.md", "a:b.md"},
        {"100%", "?x=1", "100%25.md#?x=1", "100%.md"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto link = missingWikiLink(c.name, c.fragment);
        EXPECT_EQ(link, c.link);
        // Only the folder is given, so the window fact keeps its default. That default has to
        // permit creating, because a missing note without a window gives the default action.
        const auto action = routeLink(link, {.documentFolder = folder});
        EXPECT_EQ(action.kind, Kind::create);
        EXPECT_EQ(action.file, folder / c.note);
    }
}

// libcurl resolves and decodes the same references to the same file and fragment.
TEST(LinkRouter, ResolutionAgreesWithLibcurl) {
    const fs::path folder = "/notes/My Folder";
    // "../up/./y.md?q=1" comes out as /notes/up/y.md, with the dots folded and the query left out.
    // In "x%23y.md#f" the escaped hash belongs to the file name, giving /tmp/x#y.md with fragment
    // "f", so the fragment must be split off before decoding.
    for (const char* href : {"Other%20Note.md#Part%202", "../up/./y.md?q=1", "sub/Ideas.md", "%C3%9Cber.md#%C3%A4",
                             "/tmp/a.md", "a%20b/c.md#", "file:///tmp/x%23y.md#f"}) {
        SCOPED_TRACE(href);
        CURLU* url = curl_url();
        // The trailing slash matters: without it "My%20Folder" would count as the last segment,
        // and a relative reference would replace it instead of resolving inside it.
        ASSERT_EQ(curl_url_set(url, CURLUPART_URL, "file:///notes/My%20Folder/", 0), CURLUE_OK);
        // Setting a relative URL on a handle that already holds one resolves it against the stored
        // URL.
        ASSERT_EQ(curl_url_set(url, CURLUPART_URL, href, 0), CURLUE_OK);
        char* path = nullptr;
        ASSERT_EQ(curl_url_get(url, CURLUPART_PATH, &path, CURLU_URLDECODE), CURLUE_OK);
        char* fragment = nullptr;
        // A URL with no fragment makes this call fail, which is a normal answer here, so the
        // result is kept instead of asserted.
        const bool hasFragment = curl_url_get(url, CURLUPART_FRAGMENT, &fragment, CURLU_URLDECODE) == CURLUE_OK;
        const auto target = LinkTarget::resolve(href, folder);
        EXPECT_EQ(target.kind, LinkTarget::Kind::file);
        EXPECT_EQ(target.file, fs::path(path).lexically_normal());
        // An empty fragment, as in "c.md#", counts as none.
        const std::optional<std::string> curlFragment =
            hasFragment && fragment && *fragment ? std::optional<std::string>(fragment) : std::nullopt;
        EXPECT_EQ(target.fragment, curlFragment);
        // Strings from curl_url_get belong to the caller. curl_free accepts null, so the fragment
        // needs no check.
        curl_free(path);
        curl_free(fragment);
        curl_url_cleanup(url);
    }
}

// createEmptyNote answers with 0 or an errno value, so each failure can be checked by its cause.
TEST(NoteSheet, MakesTheMissingFolderAndAnEmptyNoteButNeverOverAFile) {
    TempDir dir;
    const auto note = dir / "Notes/new/deeper/Idea.md";
    EXPECT_EQ(createEmptyNote(note), 0);
    EXPECT_TRUE(fs::is_regular_file(note));
    EXPECT_EQ(fs::file_size(note), 0u);

    const auto there = dir.write("Notes/there.md", "kept bytes");
    struct ::stat before {};
    // The inode is compared as well as the bytes, because a file replaced by another with the same
    // content would pass a check of the bytes alone.
    ASSERT_EQ(::stat(there.c_str(), &before), 0);
    EXPECT_EQ(createEmptyNote(there), EEXIST);
    struct ::stat after {};
    ASSERT_EQ(::stat(there.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    std::ostringstream bytes;
    bytes << std::ifstream(there).rdbuf();
    EXPECT_EQ(bytes.str(), "kept bytes");

    dir.write("Notes/file", "x");
    EXPECT_EQ(createEmptyNote(dir / "Notes/file/Idea.md"), ENOTDIR) << "a file where the folder would go";
}

// A note directly in the root gives the root's own name, and one further down gives its path below
// the root without that name. Anything outside gives the full folder path.
TEST(NoteSheet, NamesTheFolderBelowTheRootOrInFull) {
    const fs::path root = "/home/u/Notes";
    EXPECT_EQ(noteFolderName("/home/u/Notes/Idea.md", root), "Notes");
    EXPECT_EQ(noteFolderName("/home/u/Notes/sub/deeper/Idea.md", root), "sub/deeper");
    // This path begins with the root's text but leaves it through "..", so it must be normalised
    // before it is compared with the root.
    EXPECT_EQ(noteFolderName("/home/u/Notes/../Other/Idea.md", root), "/home/u/Other");
    EXPECT_EQ(noteFolderName("/home/u/Elsewhere/Idea.md", root), "/home/u/Elsewhere");
    EXPECT_EQ(noteFolderName("/home/u/Elsewhere/Idea.md", std::nullopt), "/home/u/Elsewhere");
}

}  // namespace
}  // namespace tovra::test
