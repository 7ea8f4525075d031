// EditorOutsideChangeTest.cpp - another program rewrites a file open in a real window: the page
// shows the new text, or merges it with unsaved edits on other lines.
#include <gtkmm.h>

#include "editor/tests/EditorTestSupport.hpp"
#include "testing/TestEnv.hpp"
#include "web/BridgeHandler.hpp"
#include "web/DocumentMessages.hpp"

namespace tovra::test {
namespace {

class EditorOutsideChangeTest : public EditorTest {
protected:
    /// The page's edits reach `document`, as the window's message routing will do.
    void routeEdits(const std::shared_ptr<MarkdownDocument>& document) {
        pool->bridge()->registerKind("doc.changes", BridgeHandler::Attachment::required,
                                     [weak = std::weak_ptr(document)](const BridgeMessage& message) {
                                         const auto document = weak.lock();
                                         message.reply(document ? std::optional(answerDocChanges(*document, message.payload))
                                                                : std::nullopt);
                                     });
    }
};

TEST_F(EditorOutsideChangeTest, ACleanFileRewrittenOutsideShowsTheNewText) {
    const auto view = hookedSpare();
    const auto document = open("notes.md", "one\ntwo\n");
    routeEdits(document);
    const auto controller = shown(document);

    writeFile(*document->filePath(), "one\ntwo\nthree\n");
    EXPECT_TRUE(pumpUntil([&] {
        return document->mirror()->text() == "one\ntwo\nthree\n" && !document->isDocumentEdited();
    })) << document->mirror()->text();
    EXPECT_EQ(pageText(*view), "one\ntwo\nthree\n");
    EXPECT_FALSE(document->externalBusy());
}

TEST_F(EditorOutsideChangeTest, UnsavedEditsOnOtherLinesAreMergedWithTheOutsideChange) {
    const auto view = hookedSpare();
    const auto document = open("notes.md", "one\ntwo\n");
    routeEdits(document);
    const auto controller = shown(document);

    script(*view, "tovra.view.dispatch({changes: {from: 0, insert: 'zero\\n'}, userEvent: 'input'}); return true;");
    ASSERT_TRUE(pumpUntil([&] { return document->mirror()->text() == "zero\none\ntwo\n"; }));
    ASSERT_TRUE(document->isDocumentEdited());

    writeFile(*document->filePath(), "one\ntwo\nthree\n");
    EXPECT_TRUE(pumpUntil([&] { return document->mirror()->text() == "zero\none\ntwo\nthree\n"; }))
        << document->mirror()->text();
    EXPECT_EQ(pageText(*view), "zero\none\ntwo\nthree\n");
    // The outside text is the saved base now; the user's line is still unsaved.
    const std::string disk = "one\ntwo\nthree\n";
    EXPECT_EQ(document->fileVersion(),
              FileVersion::of(std::vector<std::uint8_t>(disk.begin(), disk.end()), *document->filePath()));
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(fileText(*document->filePath()), disk);
}

}  // namespace
}  // namespace tovra::test
