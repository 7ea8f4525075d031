// AppDelegate+Close.cpp - the question before an edited untitled document closes, and its save.
#include <gtkmm.h>

#include "app/AppDelegate.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorWindow.hpp"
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
    dialog->signal_response().connect([this, dialog, parent, weak = std::weak_ptr(document), answer](int response) {
        dialog->destroy();
        const auto document = weak.lock();
        if (!document || response != kSave) return answer(document && response == kDontSave);
        // The save panel: the document moves to the chosen file, then closes.
        auto chooser = Gtk::FileChooserNative::create(Localization::title("Save"), Gtk::FileChooser::Action::SAVE);
        if (parent) chooser->set_transient_for(*parent);
        chooser->set_modal(true);
        chooser->set_current_name(MarkdownDocument::suggestedName(document->mirror()->text()).value_or(
                                      Localization::title("Untitled")) + ".md");
        chooser->signal_response().connect([chooser, weak, answer](int chosen) {
            const auto document = weak.lock();
            const auto file = chooser->get_file();
            chooser->hide();
            if (!document || chosen != Gtk::ResponseType::ACCEPT || !file || file->get_path().empty())
                return answer(false);
            document->saveToPath(file->get_path(), MarkdownDocument::SaveOperation::saveAs,
                                 [document, answer](std::optional<SaveFailure> failure) {
                                     if (failure && !failure->isCancelled()) document->barrierFailed(*failure);
                                     answer(!failure);
                                 });
        });
        chooser->show();
    });
    dialog->present();
}

}  // namespace tovra
