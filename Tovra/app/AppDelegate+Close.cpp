// AppDelegate+Close.cpp - the questions before an edited document closes (an untitled one, a file
// that could not be saved) and the save panel they lead to.
#include <gtkmm.h>

#include "app/AppDelegate.hpp"
#include "app/TovraDocumentController.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorWindow.hpp"
#include "platform/PathNames.hpp"
#include "shell/Localization.hpp"
#include "TovraCore/RopeMirror.hpp"
#include "app/AppEditors.hpp"
#include "ui/Alert.hpp"
#include "ui/FileChooser.hpp"

namespace tovra {

namespace {

// Asks what to do with an edited document that is about to close or whose save failed, and picks
// the file it is saved to. Both questions number their buttons with these values and pass the
// outcome to a callback. The first goes on through the save panel and the save itself before it
// answers, where true means the document may close; the second only reports the chosen button. A
// response that is neither Save nor Don’t Save, such as a dismissed dialog, counts as cancel.
enum Response { kDontSave = 1, kCancel = 2, kSave = 3 };

// Finds the window a question or panel is placed over, from the first view whose editor has one.
// The result is null for a document without a window, and the dialog then has no parent.
Gtk::Window* windowOf(const MarkdownDocument& document) {
    for (const auto& view : document.views()) {
        if (auto* editor = editorOf(view.get()); editor && editor->window())
            return &editor->window()->gtkWindow();
    }
    return nullptr;
}

}  // namespace

void AppDelegate::askToSave(const std::shared_ptr<MarkdownDocument>& document, std::function<void(bool)> answer) {
    const AlertOptions question{
        .message = Localization::format("Do you want to save the changes made to the document “%@”?",
                                        {document->displayName()}),
        .detail = Localization::title("Your changes will be lost if you don’t save them."),
        .buttons = {{Localization::title("Don’t Save"), kDontSave},
                    {Localization::title("Cancel"), kCancel},
                    {Localization::title("Save…"), kSave}},
        .defaultResponse = kSave,
        .parent = windowOf(*document)};
    // The alert holds the document weakly, so an open question does not keep it alive. If it has
    // gone by the time of the answer, the result is false whatever was chosen.
    showAlert(question, [this, weak = std::weak_ptr(document), answer](int response) {
        const auto document = weak.lock();
        if (!document || response != kSave) return answer(document && response == kDontSave);
        // The save panel: the document moves to the chosen file, then closes.
        chooseSaveLocation(document, [weak, answer](std::optional<std::filesystem::path> file) {
            const auto document = weak.lock();
            if (!document || !file) return answer(false);
            // The callback holds the document strongly, so it lives until the save has ended.
            document->saveToPath(*file, MarkdownDocument::SaveOperation::saveAs,
                                 [document, answer](std::optional<SaveFailure> failure) {
                                     // A cancelled save is not reported as a failure, but it still
                                     // answers false and so stops the close.
                                     if (failure && !failure->isCancelled()) document->barrierFailed(*failure);
                                     answer(!failure);
                                 });
        });
    });
}

void AppDelegate::askAfterFailedSave(const std::shared_ptr<MarkdownDocument>& document, const SaveFailure& failure,
                                     std::function<void(FailedSaveChoice)> answer) {
    const AlertOptions question{
        .message = Localization::format("The document “%@” could not be saved.", {document->displayName()}),
        .detail = failure.reason(),
        .buttons = {{Localization::title("Don’t Save"), kDontSave},
                    {Localization::title("Cancel"), kCancel},
                    {Localization::title("Save As…"), kSave}},
        .defaultResponse = kSave,
        .parent = windowOf(*document)};
    showAlert(question, [answer](int response) {
        answer(response == kDontSave ? FailedSaveChoice::dontSave
               : response == kSave   ? FailedSaveChoice::saveAs
                                     : FailedSaveChoice::cancel);
    });
}

void AppDelegate::chooseSaveLocation(const std::shared_ptr<MarkdownDocument>& document,
                                     std::function<void(std::optional<std::filesystem::path>)> chosen) {
    SaveChooserOptions options;
    options.title = Localization::title("Save");
    options.parent = windowOf(*document);
    // A saved document starts in its own folder under its present name. One without a file takes a
    // name from its text, or "Untitled" if none is suggested: "Plan" gives "Plan.md".
    if (const auto& file = document->filePath()) {
        options.folder = file->parent_path();
        options.name = displayBaseName(*file);
    } else {
        options.name = MarkdownDocument::suggestedName(document->mirror()->text()).value_or(
                           Localization::title("Untitled")) + ".md";
    }
    // The qualifier reaches the free function; a plain call would find this member of the same
    // name first.
    tovra::chooseSaveLocation(options, std::move(chosen));
}

}  // namespace tovra
