// LinksTest.cpp - the page's links through real views: wiki link names resolved and their notes
// read, and followed links opening notes here or saying a file is missing.
#include <gtkmm.h>

#include <fstream>
#include <iterator>

#include "editor/WikiIndex.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "editor/tests/FakeSidebar.hpp"
#include "links/LinkOpener.hpp"
#include "links/LinksFeature.hpp"
#include "testing/FakeAppDocuments.hpp"
#include "testing/TextProperty.hpp"

namespace tovra::test {
namespace {

// Runs the links feature in real editor windows and checks what comes back from bridge requests,
// from scripts run in the page and from alerts. FakeAppDocuments stands in for the part that lists
// and opens documents, and fake sidebars supply the notes folder. Features, sidebars among them,
// have to be registered before a window is shown. Much of the work finishes later, so tests pump
// the main loop until a result appears.
class EditorInterfaceTest : public FeatureTest<makeLinks> {
protected:
    /// Gives every window made from now on a fake sidebar, kept in `sidebars` in order.
    void useFakeSidebars() {
        // The factory runs once for each window and hands ownership of the sidebar to its caller.
        // Just a raw pointer is kept here, so it must not be used after the window's sidebar is
        // gone.
        services->features.push_back(fakeSidebarFeature([this] {
            auto made = std::make_unique<FakeSidebar>();
            sidebars.push_back(made.get());
            return made;
        }));
    }

    // In the order the windows were made, so back() is the sidebar of the newest window.
    std::vector<FakeSidebar*> sidebars;
};

// A picture four pixels wide.
void writePng(const std::filesystem::path& path) {
    // Eight bits a sample, no alpha, four wide and three high. The width matters: the embed test
    // reads it back as naturalWidth to prove that the picture was decoded.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 3);
    gdk_pixbuf_fill(pixbuf, 0x2060c0ff);
    EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr));
    g_object_unref(pixbuf);
}

TEST_F(EditorInterfaceTest, WikiLinksResolveAndReadTheirNotes) {
    std::vector<std::shared_ptr<MarkdownDocument>> openDocuments;
    FakeAppDocuments documents{services->offers};
    // Captured by reference, so the list can be filled further down, once the documents exist.
    documents.onOpenDocuments = [&] { return openDocuments; };
    files.write("notes/Upper Case.MD", "# Upper\n");
    files.write("notes/picture.png", "not a note");
    files.write("notes/other.qmd", "a note, not read");
    // One file exactly at the size limit for reading and one a single byte over it, to pin down
    // which side of the limit is refused.
    files.write("notes/edge.md", std::string(2000000, 'a'));
    files.write("notes/over.md", std::string(2000001, 'a'));
    files.write("notes/sub/deep.md", "deep\n");
    const auto openFile = files.write("notes/open.md", "saved\n");
    // The target is a readable note inside the folder, yet "link" must read as nothing and is
    // absent from wiki.list too.
    files.symlink(openFile.string(), "notes/link.md");

    // No sidebar: the document's folder is the note search root.
    const auto document = open("notes/here.md", "links\n");
    const auto controller = shown(document);
    const auto other = MarkdownDocument::open(openFile, documentServices());
    // Replaces characters 0 to 5, "saved", and leaves the newline, so the open document holds
    // "unsaved\n" while the file still holds "saved\n". The "open" case below can then tell which
    // of the two was read.
    other->applyChanges({0, 1, {{0, 5, "unsaved"}}, std::nullopt, std::nullopt});
    openDocuments = {document, other};

    struct Case {
        const char* name;
        json want;
    };
    // Names match without regard to case and are found in subfolders. The ref is the path from the
    // document's folder, percent-encoded: "upper case" gives "Upper%20Case.MD". Whatever is not a
    // readable note gives an empty object, not an error.
    for (const auto& c : std::vector<Case>{
             {"upper case", {{"text", "# Upper\n"}, {"ref", "Upper%20Case.MD"}}},
             {"deep", {{"text", "deep\n"}, {"ref", "sub/deep.md"}}},
             {"open", {{"text", "unsaved\n"}, {"ref", "open.md"}}},
             {"picture.png", json::object()},
             {"other.qmd", json::object()},
             {"missing", json::object()},
             {"over", json::object()},
             {"link", json::object()},
         }) {
        EXPECT_EQ(ask(*controller, "wiki.read", {{"name", c.name}}), c.want) << c.name;
    }
    const auto edge = ask(*controller, "wiki.read", {{"name", "edge"}});
    EXPECT_EQ(edge.value("text", std::string()).size(), 2000000u) << "the limit itself is read";

    // A name asked for twice has one entry in the answer, and a name with no note maps to null
    // instead of being left out.
    EXPECT_EQ(ask(*controller, "wiki.resolve", {{"names", {"open", "nowhere", "open"}}}),
              json({{"refs", {{"open", "open.md"}, {"nowhere", nullptr}}}}));
    // One entry that is not a string empties the whole answer, even though "open" alone would
    // resolve.
    EXPECT_EQ(ask(*controller, "wiki.resolve", {{"names", {"open", 3}}}), json({{"refs", json::object()}}));
    // Names in the root folder come before those in subfolders, so "deep" is last. The .md
    // extension is dropped in either case, while others such as .qmd stay. "over" is listed
    // although it is too large to read.
    EXPECT_EQ(ask(*controller, "wiki.list", json::object()),
              json({{"names", {"Upper Case", "edge", "here", "open", "other.qmd", "over", "picture.png", "deep"}}}));

    const auto blank = untitled();
    const auto untitledWindow = shown(blank);
    EXPECT_EQ(ask(*untitledWindow, "wiki.resolve", {{"names", {"open"}}}), json({{"refs", {{"open", nullptr}}}}))
        << "an untitled document refers to nothing";
}

// The page draws resolved and missing wiki links apart, a link by its display text off the
// caret's line, and an embedded note formatted: its front matter left out, its picture found
// beside it, nothing of its Markdown's marks showing.
TEST_F(EditorInterfaceTest, ThePageDrawsWikiLinksAndEmbeds) {
    files.write("notes/Known.md", "known text\n");
    files.write("notes/sub/Shown.md",
                "---\ntitle: hidden\n---\n# Embedded\n\nsome **bold** text and [[Known|a link]]\n\n![p](p.png)\n");
    // Put beside Shown.md and not beside here.md, so the picture loads only if its path is
    // resolved against the embedded note's folder.
    writePng(files / "notes/sub/p.png");
    const auto document = open("notes/here.md",
                               "[[Known#Part]] and [[Nowhere]]\n\nSee [[Known|my known]] and [[Known]].\n\n![[Shown]]\n\nlast\n");
    const auto controller = shown(document);
    const auto& view = *controller->web();
    // Collects everything in one object so that a single comparison covers the page. Embed nodes
    // are filtered out of the line texts, which leaves the line holding "![[Shown]]" empty. The
    // underline is read from the computed style, so a class without its styling would not pass.
    const char* drawn = R"JS(
      const names = (selector) => [...document.querySelectorAll(selector)].map((e) => e.dataset.wiki);
      const embed = document.querySelector('.cm-wiki-embed');
      const img = embed?.querySelector('img');
      const missing = document.querySelector('.cm-wiki-missing');
      const look = missing && getComputedStyle(missing);
      return {known: names('.cm-wiki-link:not(.cm-wiki-missing):not(.cm-wiki-pending)'), missing: names('.cm-wiki-missing'),
              missingDrawn: look && look.textDecorationLine + ' ' + look.textDecorationStyle,
              lines: [...document.querySelectorAll('.cm-line')].map((l) => [...l.childNodes]
                  .filter((n) => !n.classList?.contains('cm-wiki-embed')).map((n) => n.textContent).join('')),
              embed: embed && {wiki: embed.dataset.wiki, heading: embed.querySelector('h1')?.textContent,
                               bold: embed.querySelector('strong')?.textContent, text: embed.textContent.trim(),
                               picture: img ? img.getAttribute('src') + ' ' + img.complete + ' ' + img.naturalWidth : null}};
    )JS";
    // The source, then `complete`, then naturalWidth. A picture that failed to load can be
    // complete too but has width 0, so the 4 is what shows it was really drawn.
    const std::string picture = "app://file" + (files / "notes/sub/p.png").string() + " true 4";
    // "Known" appears three times because the fragment in [[Known#Part]] and the display text in
    // [[Known|my known]] are not part of the name. The link inside the embed adds no fourth entry.
    const json want = {
        {"known", {"Known", "Known", "Known"}},
        {"missing", {"Nowhere"}},
        // Dotted underneath, not only marked.
        {"missingDrawn", "underline dotted"},
        // The caret is on the first line: its links show as written.
        {"lines", {"[[Known#Part]] and [[Nowhere]]", "", "See my known and Known.", "", "", "", "last", ""}},
        {"embed",
         {{"wiki", "Shown"}, {"heading", "Embedded"}, {"bold", "bold"},
          {"text", "Embedded\nsome bold text and a link"}, {"picture", picture}}},
    };
    // Names, embed and picture arrive at different times, so the whole state is polled until it
    // matches.
    EXPECT_TRUE(pumpUntil([&] { return script(view, drawn) == want; })) << script(view, drawn).dump();

    // On the caret's line a link shows its source again.
    select(*controller, 35, 35);
    const char* third = "return document.querySelectorAll('.cm-line')[2].textContent;";
    EXPECT_TRUE(pumpUntil([&] { return script(view, third) == "See [[Known|my known]] and [[Known]]."; }))
        << script(view, third).dump();

    // Note names are offered after "[[".
    script(view, R"JS(
      const end = tovra.view.state.doc.length;
      tovra.view.dispatch({changes: {from: end, insert: '[['}, selection: {anchor: end + 2}, userEvent: 'input.type'});
      return true;
    )JS");
    const char* offered = "return [...document.querySelectorAll('.cm-completionLabel')].map((e) => e.textContent);";
    EXPECT_TRUE(pumpUntil([&] { return script(view, offered) == json({"Known", "Shown", "here", "p.png"}); }))
        << script(view, offered).dump();
}

// The folder a window resolves wiki names in follows its sidebar, then its document.
TEST_F(EditorInterfaceTest, TheNoteSearchRootFollowsTheSidebar) {
    // Has to come before the windows are shown, or they would be made without a fake sidebar.
    useFakeSidebars();
    const auto documents = {open("notes/doc.md", "x\n"), untitled()};
    const auto titled = shown(documents.begin()[0]);
    const auto blank = shown(documents.begin()[1]);
    ASSERT_EQ(sidebars.size(), 2u);
    const auto project = files.mkdir("project");
    struct Case {
        const char* what;
        std::optional<std::filesystem::path> chosen;
        bool unavailable;
        std::optional<std::filesystem::path> titled, untitled;
    };
    // A chosen folder wins over the document's own. If it is gone there is no root at all, with no
    // falling back to "notes". With none chosen, the titled document uses its folder and the
    // untitled one has nothing to use.
    const Case cases[] = {
        {"a chosen folder", project, false, project, project},
        {"a chosen folder that is gone", project, true, std::nullopt, std::nullopt},
        {"none chosen", std::nullopt, false, files / "notes", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same two windows serve every case, so both fields are set each time and nothing
        // carries over from the case before.
        for (auto* sidebar : sidebars) {
            sidebar->root_ = c.chosen;
            sidebar->unavailable = c.unavailable;
        }
        EXPECT_EQ(titled->wikiIndex().noteSearchRoot(), c.titled);
        EXPECT_EQ(blank->wikiIndex().noteSearchRoot(), c.untitled);
    }
}

// A followed link: a note opens in a window of ours at its fragment, what is not a link to
// follow or not there is refused without a word.
TEST_F(EditorInterfaceTest, LinksOpenNotesAtTheirFragment) {
    std::vector<std::filesystem::path> opened;
    std::shared_ptr<EditorController> otherWindow;
    FakeAppDocuments documents{services->offers};
    // `done` gets a window only when the note is the one already open there. Calling it is what
    // lets the link go on to reveal its fragment.
    documents.onOpenNote = [&](const std::filesystem::path& note, std::function<void(WindowContext&)> done) {
        opened.push_back(note);
        if (otherWindow && note == otherWindow->document()->filePath()) done(*otherWindow);
    };
    const auto document = open("doc.md", "x\n");
    const auto controller = shown(document);
    const auto other = open("Other Note.md", "# Other\n\n## Part 2\n");
    otherWindow = shown(other);
    // Replaces the page's own reveal handler with one that records its parameters, so the test
    // sees what was sent without depending on scrolling.
    script(*otherWindow->web(), "window.anchors = []; tovra.handlers['reveal.anchor'] = (p) => { anchors.push(p); return null; }; return true;");
    struct Case {
        const char* href;
        bool opened;
        // Empty when the link must be refused and no note opened.
        std::string note;  // handed to the document controller
    };
    // The first link is a percent-encoded path, the second a wiki name in another case with a
    // plain space; both lead to the same note. "gone.png" is missing but is no note, so no offer
    // to create it appears.
    const Case cases[] = {
        {"Other%20Note.md#Part%202", true, (files / "Other Note.md").string()},
        {"wiki:other note#Part 2", true, (files / "Other Note.md").string()},
        {"javascript:alert(1)", false, ""},
        {"#top", false, ""},
        {"gone.png", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.href);
        opened.clear();
        EXPECT_EQ(ask(*controller, "links.open", {{"href", c.href}}), json({{"opened", c.opened}}));
        // The reply can arrive before the note is opened, so cases that expect a note wait for it.
        if (!c.note.empty()) {
            EXPECT_TRUE(pumpUntil([&] { return !opened.empty(); }));
        }
        EXPECT_EQ(opened, c.note.empty() ? std::vector<std::filesystem::path>{}
                                         : std::vector<std::filesystem::path>{c.note});
        EXPECT_EQ(shownAlert(), nullptr);
    }
    EXPECT_TRUE(pumpUntil([&] { return script(*otherWindow->web(), "return anchors.length;") == 2; }));
    // Two links were followed, so there are two entries, and the "%20" of the first has been
    // decoded to match the second.
    EXPECT_EQ(script(*otherWindow->web(), "return anchors;"), json({{{"fragment", "Part 2"}}, {{"fragment", "Part 2"}}}));
}

// A fragment for a window whose page is not attached yet goes to it once, after its attach.
TEST_F(EditorInterfaceTest, AFragmentWaitsForTheOpenedPage) {
    const auto document = open("doc.md", "x\n");
    const auto controller = shown(document);
    // The recorder is placed in a spare page before a window takes it. The assertion further down
    // that the window's view is this one makes sure the recorder is in the right page.
    const auto view = hookedSpare("window.anchors = []; tovra.handlers['reveal.anchor'] = (p) => { anchors.push(p); return null; }; return true;");
    // Holds back the page's attach until releaseAttach, which keeps the window in the state under
    // test for as long as needed.
    script(*view, "control.hold = true; return true;");
    const auto other = open("Other.md", "# Other\n\n## Part\n");
    const auto otherWindow = EditorController::create(services, other);
    other->addWindowController(otherWindow);
    otherWindow->present();
    ASSERT_EQ(otherWindow->web(), view);
    // Waits until the attach has really been asked for and is held. Without this the link could be
    // followed before the window had got that far.
    ASSERT_TRUE(pumpUntil([&] { return script(*view, "return control.held.length;") == 1; }));
    FakeAppDocuments documents{services->offers};
    // Hands over the window at once, while its page is still not attached.
    documents.onOpenNote = [&](const std::filesystem::path&, std::function<void(WindowContext&)> opened) {
        opened(*otherWindow);
    };

    EXPECT_EQ(ask(*controller, "links.open", {{"href", "wiki:Other#Part"}}), json({{"opened", true}}));
    // Nothing can be waited for when nothing should happen, so this gives a fragment sent too
    // early time to show up.
    pumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(script(*view, "return anchors.length;"), 0) << "not before the page has the note";
    releaseAttach(*view, false);
    ASSERT_TRUE(pumpUntil([&] { return otherWindow->attached(); }));
    ASSERT_TRUE(pumpUntil([&] { return script(*view, "return anchors.length;") == 1; }));
    EXPECT_EQ(script(*view, "return anchors;"), json({{{"fragment", "Part"}}}));
}

// Tags go to the sidebar; addresses and other files to the desktop, whose answer is the link's.
TEST_F(EditorInterfaceTest, TagsGoToTheSidebarAndFilesToTheDesktop) {
    FakeSidebar* sidebar = nullptr;
    services->features.push_back(fakeSidebarFeature([&] {
        auto made = std::make_unique<FakeSidebar>();
        sidebar = made.get();
        return made;
    }));
    const auto document = open("notes/doc.md", "x\n");
    const auto controller = shown(document);
    ASSERT_NE(sidebar, nullptr);
    files.write("notes/pic.png", "png");
    const auto script = files.write("notes/run.sh", "echo\n");
    // Adds the owner's execute bit to the existing ones. It sets run.sh apart from pic.png: the
    // script must be refused without the desktop being asked.
    std::filesystem::permissions(script, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    std::vector<std::string> desktop;
    bool answer = true;
    // Built directly with its own Desktop functions, so nothing is launched. Both functions record
    // what they were given and return `answer`, which is captured by reference and set anew for
    // each case.
    const auto opener = std::make_shared<LinkOpener>(
        *controller, LinkOpener::Desktop{
                         .openAddress = [&](const std::string& address) { desktop.push_back(address); return answer; },
                         .openFile = [&](const std::filesystem::path& file) { desktop.push_back(file.filename().string()); return answer; },
                     });

    struct Case {
        const char* href;
        bool root;    // the sidebar has a root folder
        bool answer;  // the desktop's
        bool opened;
        std::vector<std::string> sidebar, desktop;
    };
    // With a root folder the tag is shown without its hashes; without one, "##project/alpha" is
    // searched for as written. The https case reaches the desktop and still counts as not opened,
    // because the desktop answered false. "MAILTO:" arrives with its scheme in lower case.
    const Case cases[] = {
        {"tovra-tag:##project/alpha", true, true, true, {"showTag project/alpha"}, {}},
        {"tovra-tag:##project/alpha", false, true, true, {"searchFolder ##project/alpha"}, {}},
        {"https://example.org", false, false, false, {}, {"https://example.org"}},
        {"MAILTO:a@example.org", false, true, true, {}, {"mailto:a@example.org"}},
        {"ftp://example.org", false, true, false, {}, {}},
        {"pic.png", false, true, true, {}, {"pic.png"}},
        {"run.sh", false, true, false, {}, {}},
        {"", false, true, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.href);
        sidebar->root_ = c.root ? std::optional(files.path()) : std::nullopt;
        sidebar->calls.clear();
        desktop.clear();
        answer = c.answer;
        EXPECT_EQ(opener->openLink(c.href), c.opened);
        EXPECT_EQ(sidebar->calls, c.sidebar);
        EXPECT_EQ(desktop, c.desktop);
    }
}

// A missing note is offered where its folder is named; "Create" makes it, never over a file
// that appeared meanwhile.
TEST_F(EditorInterfaceTest, AMissingNoteIsOfferedAndMade) {
    std::vector<std::filesystem::path> opened;
    FakeAppDocuments documents{services->offers};
    documents.onOpenNote = [&](const std::filesystem::path& note, std::function<void(WindowContext&)>) {
        opened.push_back(note);
    };
    const auto document = open("Notes/doc.md", "x\n");
    const auto controller = shown(document);

    // The answer is true although the note does not exist yet: it comes back while the offer to
    // create the note is still to be answered.
    EXPECT_EQ(ask(*controller, "links.open", {{"href", "wiki:sub/Ideas"}}), json({{"opened", true}}));
    ASSERT_TRUE(pumpUntil([&] { return shownAlert() != nullptr; }));
    auto* sheet = shownAlert();
    EXPECT_EQ(textProperty(sheet, "text"), "\u201cIdeas.md\u201d doesn\u2019t exist.");
    EXPECT_EQ(textProperty(sheet, "secondary-text"), "Create it in \u201csub\u201d and open it?");
    // Answers with the response of the default button, which also checks that pressing Enter would
    // create the note.
    gtk_dialog_response(GTK_DIALOG(sheet), gtk_dialog_get_response_for_widget(
                                               GTK_DIALOG(sheet), gtk_window_get_default_widget(GTK_WINDOW(sheet))));
    ASSERT_TRUE(pumpUntil([&] { return !opened.empty(); }));
    // The folder "sub" did not exist either, so creating the note has to make its folder as well.
    // The new file is empty.
    const auto made = files / "Notes/sub/Ideas.md";
    EXPECT_EQ(opened, std::vector<std::filesystem::path>{made});
    EXPECT_TRUE(std::filesystem::is_regular_file(made));
    EXPECT_EQ(std::filesystem::file_size(made), 0u);

    opened.clear();
    EXPECT_EQ(ask(*controller, "links.open", {{"href", "Late.md"}}), json({{"opened", true}}));
    ASSERT_TRUE(pumpUntil([&] { return shownAlert() != nullptr; }));
    sheet = shownAlert();
    EXPECT_EQ(textProperty(sheet, "secondary-text"), "Create it in \u201cNotes\u201d and open it?");
    // Written after the offer appeared and before it is answered, so the file was missing when the
    // link was followed and is there when creation is tried.
    const auto late = files.write("Notes/Late.md", "written meanwhile");
    gtk_dialog_response(GTK_DIALOG(sheet), 1);
    // The first sheet may still be found for a moment, so the wait is for an alert that is a
    // different one.
    ASSERT_TRUE(pumpUntil([&] {
        auto* alert = shownAlert();
        return alert && alert != sheet;
    }));
    EXPECT_EQ(textProperty(shownAlert(), "text"), "The note \u201cLate.md\u201d couldn\u2019t be created.");
    gtk_window_destroy(GTK_WINDOW(shownAlert()));
    EXPECT_TRUE(opened.empty());
    // Reads the file back to show that the failed creation left its contents alone.
    std::ifstream in(late);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "written meanwhile");
}

// A note made from a link in a subfolder opens showing the notes folder of the window the link
// was in, chosen or not, so that its wiki names and backlinks are found there; a note made
// outside that folder keeps the root its own window gives it.
TEST_F(EditorInterfaceTest, ANoteMadeFromALinkKeepsTheNotesFolder) {
    useFakeSidebars();
    std::vector<std::pair<std::filesystem::path, std::function<void(WindowContext&)>>> opened;
    FakeAppDocuments documents{services->offers};
    // Keeps `done` instead of calling it, so the test can first build the note's window and give
    // it a root of its own.
    documents.onOpenNote = [&](const std::filesystem::path& note, std::function<void(WindowContext&)> done) {
        opened.emplace_back(note, std::move(done));
    };
    const auto document = open("notes/doc.md", "x\n");
    const auto controller = shown(document);
    ASSERT_EQ(sidebars.size(), 1u);
    auto& from = *sidebars[0];
    const auto notes = files / "notes";
    struct Case {
        const char* href;
        bool chosen;
        const char* made;
        std::filesystem::path root;  // the new note's window's, after it opened
    };
    // The first two notes lie below "notes", so their windows must end up with that root, not with
    // "newdir" or "deeper/er". The third lies outside it and keeps "elsewhere".
    const Case cases[] = {
        {"wiki:newdir/Fresh Idea", false, "notes/newdir/Fresh Idea.md", notes},
        {"wiki:deeper/er/Chosen", true, "notes/deeper/er/Chosen.md", notes},
        {"../elsewhere/Out.md", false, "elsewhere/Out.md", files / "elsewhere"},
    };
    // Own the documents and windows made in the loop, so they last until the test ends.
    std::vector<std::shared_ptr<MarkdownDocument>> made;
    std::vector<std::shared_ptr<EditorController>> windows;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.href);
        from.root_ = notes;
        from.setExplicitRoot(c.chosen);
        // The bookmark goes with a chosen folder, so it is set or cleared together with the
        // explicit flag.
        from.bookmark = c.chosen ? std::optional<std::string>("mark") : std::nullopt;
        opened.clear();
        EXPECT_EQ(ask(*controller, "links.open", {{"href", c.href}}), json({{"opened", true}}));
        ASSERT_TRUE(pumpUntil([&] { return shownAlert() != nullptr; }));
        auto* sheet = shownAlert();
        gtk_dialog_response(GTK_DIALOG(sheet), gtk_dialog_get_response_for_widget(
                                                   GTK_DIALOG(sheet), gtk_window_get_default_widget(GTK_WINDOW(sheet))));
        ASSERT_TRUE(pumpUntil([&] { return !opened.empty(); }));
        ASSERT_EQ(opened[0].first, files / c.made);

        // The note's own window roots its sidebar at the note's folder, as a window does.
        made.push_back(MarkdownDocument::open(opened[0].first, documentServices()));
        windows.push_back(shown(made.back()));
        auto& to = *sidebars.back();
        // Set before `done` runs, so a root of "notes" afterwards can only have come from the
        // link's window.
        to.root_ = opened[0].first.parent_path();
        opened[0].second(*windows.back());
        EXPECT_EQ(to.root(), c.root);
        EXPECT_EQ(windows.back()->wikiIndex().noteSearchRoot(), c.root);
        // The new window takes over whether the folder was chosen, along with the folder's
        // bookmark, and not just the path.
        EXPECT_EQ(to.explicitRoot(), c.chosen);
        EXPECT_EQ(to.bookmark, from.bookmark);
        EXPECT_EQ(from.root(), notes) << "the link's own window keeps its root";
    }
}

}  // namespace
}  // namespace tovra::test
