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

namespace tovra {

namespace {

enum Response { kDontSave = 1, kCancel = 2, kSave = 3 };

Gtk::Window* windowOf(const MarkdownDocument& document) {
    for (const auto& view : document.views()) {
        if (auto* editor = dynamic_cast<EditorController*>(view.get()); editor && editor->window())
            return &editor->window()->gtkWindow();
    }
    return nullptr;
}

}  // namespace

void AppDelegate::askToSave(const std::shared_ptr<MarkdownDocument>& document, std::function<void(bool)> answer) {
    auto* parent = windowOf(*document);
    auto* dialog = Gtk::make_managed<Gtk::MessageDialog>(
        Localization::format("Do you want to save the changes made to the document “%@”?", {document->displayName()}),
        false, Gtk::MessageType::WARNING, Gtk::ButtonsType::NONE, true);
    dialog->set_secondary_text(Localization::title("Your changes will be lost if you don’t save them."));
    dialog->add_button(Localization::title("Don’t Save"), kDontSave);
    dialog->add_button(Localization::title("Cancel"), kCancel);
    dialog->add_button(Localization::title("Save…"), kSave);
    dialog->set_default_response(kSave);
    if (parent) dialog->set_transient_for(*parent);
    dialog->signal_response().connect([this, dialog, weak = std::weak_ptr(document), answer](int response) {
        dialog->destroy();
        const auto document = weak.lock();
        if (!document || response != kSave) return answer(document && response == kDontSave);
        // The save panel: the document moves to the chosen file, then closes.
        chooseSaveLocation(document, [weak, answer](std::optional<std::filesystem::path> file) {
            const auto document = weak.lock();
            if (!document || !file) return answer(false);
            document->saveToPath(*file, MarkdownDocument::SaveOperation::saveAs,
                                 [document, answer](std::optional<SaveFailure> failure) {
                                     if (failure && !failure->isCancelled()) document->barrierFailed(*failure);
                                     answer(!failure);
                                 });
        });
    });
    dialog->present();
}

void AppDelegate::askAfterFailedSave(const std::shared_ptr<MarkdownDocument>& document, const SaveFailure& failure,
                                     std::function<void(FailedSaveChoice)> answer) {
    auto* parent = windowOf(*document);
    auto* dialog = Gtk::make_managed<Gtk::MessageDialog>(
        Localization::format("The document “%@” could not be saved.", {document->displayName()}), false,
        Gtk::MessageType::WARNING, Gtk::ButtonsType::NONE, true);
    dialog->set_secondary_text(failure.reason());
    dialog->add_button(Localization::title("Don’t Save"), kDontSave);
    dialog->add_button(Localization::title("Cancel"), kCancel);
    dialog->add_button(Localization::title("Save As…"), kSave);
    dialog->set_default_response(kSave);
    if (parent) dialog->set_transient_for(*parent);
    dialog->signal_response().connect([dialog, answer](int response) {
        dialog->destroy();
        answer(response == kDontSave ? FailedSaveChoice::dontSave
               : response == kSave   ? FailedSaveChoice::saveAs
                                     : FailedSaveChoice::cancel);
    });
    dialog->present();
}

void AppDelegate::chooseSaveLocation(const std::shared_ptr<MarkdownDocument>& document,
                                     std::function<void(std::optional<std::filesystem::path>)> chosen) {
    auto chooser = Gtk::FileChooserNative::create(Localization::title("Save"), Gtk::FileChooser::Action::SAVE);
    if (auto* parent = windowOf(*document)) chooser->set_transient_for(*parent);
    chooser->set_modal(true);
    if (const auto& file = document->filePath()) {
        std::error_code error;
        if (std::filesystem::is_directory(file->parent_path(), error))
            chooser->set_current_folder(Gio::File::create_for_path(file->parent_path().string()));
        chooser->set_current_name(displayBaseName(*file));
    } else {
        chooser->set_current_name(MarkdownDocument::suggestedName(document->mirror()->text()).value_or(
                                      Localization::title("Untitled")) + ".md");
    }
    // The chooser holds itself until it answers.
    chooser->signal_response().connect([chooser, chosen](int response) mutable {
        const auto file = chooser->get_file();
        chooser->hide();
        chooser.reset();
        if (response != Gtk::ResponseType::ACCEPT || !file || file->get_path().empty()) return chosen(std::nullopt);
        chosen(std::filesystem::path(file->get_path()));
    });
    chooser->show();
}

}  // namespace tovra
