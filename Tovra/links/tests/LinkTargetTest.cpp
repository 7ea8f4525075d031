// LinkTargetTest.cpp - where a followed link leads, for every link form, without a window.
#include <gtest/gtest.h>

#include "links/LinkTarget.hpp"
#include "testing/TempDir.hpp"

using namespace tovra;
using tovra::test::TempDir;

// Runs a table of hrefs through LinkTarget::resolve, each with or without a document folder, and
// compares the kind and one text result. The folder lives in a temporary directory, so the cases
// that depend on what is on disk see just the two folders made first.
TEST(LinkTarget, ResolvesAddressesAndFilesAgainstTheDocumentsFolder) {
    TempDir dir;
    const auto folder = dir.mkdir("My Notes");
    // Idea exists as a folder, so "Idea/" resolves to it as it stands. "notes/Idea" has nothing on
    // disk and no extension, so it becomes "notes/Idea.md".
    dir.mkdir("My Notes/Idea");
    using LinkKind = LinkTarget::Kind;
    struct Case {
        const char* name;
        const char* href;
        bool titled;  // the document has a file, in `folder`
        LinkKind kind;
        std::string want;  // the address, or the file's path
    };
    // For "Other%20Note.md#Part%202" the fragment is cut, %20 decoded and the rest joined to
    // `folder`. The "%" in "100%.md" starts no valid escape and stays.
    const Case cases[] = {
        {"a web address as written", "https://example.org/a%20b?q=1#f", true, LinkKind::address,
         "https://example.org/a%20b?q=1#f"},
        {"the scheme in any case", "HTTP://example.org", true, LinkKind::address, "http://example.org"},
        {"a space written as is", "https://example.org/a b", true, LinkKind::address, "https://example.org/a%20b"},
        {"a mail address in an untitled document", "mailto:a@example.org", false, LinkKind::address,
         "mailto:a@example.org"},
        {"a script", "javascript:alert(1)", true, LinkKind::none, ""},
        {"another scheme", "ftp://example.org/x", true, LinkKind::none, ""},
        {"a fragment alone", "#top", true, LinkKind::none, ""},
        {"nothing", "", true, LinkKind::none, ""},
        {"relative: decoded, fragment dropped", "Other%20Note.md#Part%202", true, LinkKind::file,
         (folder / "Other Note.md").string()},
        {"up a folder, query dropped", "../x/./y.md?q=1", true, LinkKind::file, (dir / "x/y.md").string()},
        {"a percent sign taken as itself", "100%.md", true, LinkKind::file, (folder / "100%.md").string()},
        {"no extension and nothing there: a note", "notes/Idea", true, LinkKind::file,
         (folder / "notes/Idea.md").string()},
        {"no extension, a folder there", "Idea/", true, LinkKind::file, (folder / "Idea").string()},
        {"a file address", "file:///tmp/%C3%9Cber.md", false, LinkKind::file, "/tmp/\u00dcber.md"},
        {"an absolute path in an untitled document", "/tmp/a.md", false, LinkKind::file, "/tmp/a.md"},
        {"a relative path in an untitled document", "a.md", false, LinkKind::none, ""},
        {"another computer's file", "file://host/x.md", true, LinkKind::none, ""},
        {"an encoded slash", "a%2Fb.md", true, LinkKind::none, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto target = LinkTarget::resolve(c.href, c.titled ? std::optional(folder) : std::nullopt);
        EXPECT_EQ(target.kind, c.kind);
        // A target of kind none is compared through its file path, so that path has to be empty.
        EXPECT_EQ(target.kind == LinkKind::address ? target.address : target.file.string(), c.want);
    }
}
