// LinksTest.cpp - the page's links through real views: wiki link names resolved and their notes
// read, and followed links opening notes here or saying a file is missing.
#include <gtkmm.h>

#include "editor/WikiIndex.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "editor/tests/FakeSidebar.hpp"
#include "links/LinksFeature.hpp"

namespace tovra::test {
namespace {

class EditorInterfaceTest : public FeatureTest<makeLinks> {};

TEST_F(EditorInterfaceTest, WikiLinksResolveAndReadTheirNotes) {
    std::vector<std::shared_ptr<MarkdownDocument>> openDocuments;
    services->hooks.openDocuments = [&] { return openDocuments; };
    files.write("notes/Upper Case.MD", "# Upper\n");
    files.write("notes/picture.png", "not a note");
    files.write("notes/other.qmd", "a note, not read");
    files.write("notes/edge.md", std::string(2000000, 'a'));
    files.write("notes/over.md", std::string(2000001, 'a'));
    files.write("notes/sub/deep.md", "deep\n");
    const auto openFile = files.write("notes/open.md", "saved\n");
    files.symlink(openFile.string(), "notes/link.md");

    // No sidebar: the document's folder is the note search root.
    const auto document = open("notes/here.md", "links\n");
    const auto controller = shown(document);
    const auto other = MarkdownDocument::open(openFile, documentServices());
    other->applyChanges({0, 1, {{0, 5, "unsaved"}}, std::nullopt, std::nullopt});
    openDocuments = {document, other};

    struct Case {
        const char* name;
        json want;
    };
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

    EXPECT_EQ(ask(*controller, "wiki.resolve", {{"names", {"open", "nowhere", "open"}}}),
              json({{"refs", {{"open", "open.md"}, {"nowhere", nullptr}}}}));
    EXPECT_EQ(ask(*controller, "wiki.resolve", {{"names", {"open", 3}}}), json({{"refs", json::object()}}));
    EXPECT_EQ(ask(*controller, "wiki.list", json::object()),
              json({{"names", {"Upper Case", "edge", "here", "open", "other.qmd", "over", "picture.png", "deep"}}}));

    const auto blank = untitled();
    const auto untitledWindow = shown(blank);
    EXPECT_EQ(ask(*untitledWindow, "wiki.resolve", {{"names", {"open"}}}), json({{"refs", {{"open", nullptr}}}}))
        << "an untitled document refers to nothing";
}

// The folder a window resolves wiki names in follows its sidebar, then its document.
TEST_F(EditorInterfaceTest, TheNoteSearchRootFollowsTheSidebar) {
    std::vector<FakeSidebar*> sidebars;
    services->makeSidebar = [&](EditorController&) {
        auto made = std::make_unique<FakeSidebar>();
        sidebars.push_back(made.get());
        return made;
    };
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
    const Case cases[] = {
        {"a chosen folder", project, false, project, project},
        {"a chosen folder that is gone", project, true, std::nullopt, std::nullopt},
        {"none chosen", std::nullopt, false, files / "notes", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto* sidebar : sidebars) {
            sidebar->root_ = c.chosen;
            sidebar->unavailable = c.unavailable;
        }
        EXPECT_EQ(titled->wikiIndex().noteSearchRoot(), c.titled);
        EXPECT_EQ(blank->wikiIndex().noteSearchRoot(), c.untitled);
    }
}

// A followed link: a note opens in a window of ours, a file that is not there is said so, and
// what is not a link to follow is refused without a word.
TEST_F(EditorInterfaceTest, LinksOpenNotesHereAndSayWhenAFileIsMissing) {
    std::vector<std::filesystem::path> opened;
    services->hooks.openDocument = [&](const std::filesystem::path& note) { opened.push_back(note); };
    const auto document = open("doc.md", "x\n");
    const auto controller = shown(document);
    files.write("Other Note.md", "# Other\n");
    struct Case {
        const char* href;
        bool opened;
        std::string note;   // handed to the document controller
        std::string error;  // the alert's text
    };
    const Case cases[] = {
        {"Other%20Note.md#Part%202", true, (files / "Other Note.md").string(), ""},
        {"javascript:alert(1)", false, "", ""},
        {"#top", false, "", ""},
        {"gone.png", false, "", "The file \u201cgone.png\u201d couldn\u2019t be opened."},
        {"notes/Idea", false, "", "The file \u201cIdea.md\u201d couldn\u2019t be opened."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.href);
        opened.clear();
        EXPECT_EQ(ask(*controller, "links.open", {{"href", c.href}}), json({{"opened", c.opened}}));
        EXPECT_EQ(opened, c.note.empty() ? std::vector<std::filesystem::path>{}
                                         : std::vector<std::filesystem::path>{c.note});
        std::string alert;
        GListModel* windows = gtk_window_get_toplevels();
        for (guint i = 0; alert.empty() && i < g_list_model_get_n_items(windows); ++i) {
            auto* window = static_cast<GtkWindow*>(g_list_model_get_item(windows, i));
            if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window))) {
                char* text = nullptr;
                g_object_get(window, "text", &text, nullptr);
                alert = text ? text : "";
                g_free(text);
                gtk_window_destroy(window);
            }
            g_object_unref(window);
        }
        EXPECT_EQ(alert, c.error);
    }
}

}  // namespace
}  // namespace tovra::test
