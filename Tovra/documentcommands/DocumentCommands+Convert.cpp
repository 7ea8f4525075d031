// DocumentCommands+Convert.cpp - Convert to UTF-8: a dialog of the file's readings with a preview
// of the chosen one, then the new text through the page and a save.
#include <gtkmm.h>

#include "documentcommands/DocumentCommands.hpp"

#include "document/EncodingMenu.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"
#include "shell/Localization.hpp"
#include "ui/Alert.hpp"

namespace tovra {

namespace {

// Converts a document to UTF-8 and then saves it. The document's plan decides the path: nothing to
// do, a conversion at once, or a choice among several readings of the same bytes. In the last case
// the chosen text goes through one `convert` closure back to the document, and a save follows a
// successful conversion. The dialog's answer and the conversion's reply both arrive later, so they
// reach the feature through a weak pointer and look its document up again.
constexpr int kPreviewWidth = 300;
constexpr int kSpacing = 8;

}  // namespace

void DocumentCommands::convertToUTF8() {
    const auto document = context().document();
    if (!document) return;
    using Step = MarkdownDocument::ConvertPlan::Step;
    auto plan = document->planConvertToUTF8();
    const auto weak = weakFrom(this);
    if (plan.step == Step::none) return;
    // No reading has to be chosen here, so the conversion, the refresh of the actions and the save
    // follow one another without a dialog.
    if (plan.step == Step::atOnce) {
        document->convertAtOnce();
        refreshDocumentActions();
        return saveDocument();
    }

    // The revision the readings were planned for goes back to the document with the chosen text,
    // however long the dialog stays open.
    const auto revision = plan.revision;
    const auto convert = [weak, revision](std::string text) {
        const auto self = weak.lock();
        const auto document = self ? self->context().document() : nullptr;
        if (!document || !self->context().facts().attached()) return;
        document->convertToUTF8(std::move(text), revision, [weak](bool converted) {
            const auto self = weak.lock();
            // A conversion that did not happen must not be followed by a save.
            if (!converted || !self) return;
            self->refreshDocumentActions();
            self->saveDocument();
        });
    };
    // Without a window to ask on, the first reading is taken.
    auto* window = context().gtkWindow();
    if (!window || !window->get_visible()) return convert(std::move(plan.readings.front().text));

    const AlertOptions question{
        .message = Localization::format("Convert “%@” to UTF-8?", {document->displayName()}),
        .detail = Localization::title("Choose the encoding the file was written in. The original stays in File ▸ Revert To."),
        .buttons = {{Localization::title("Cancel"), Gtk::ResponseType::CANCEL},
                    {Localization::title("Convert"), Gtk::ResponseType::OK}},
        .defaultResponse = Gtk::ResponseType::OK,
        .kind = AlertKind::question,
        .parent = window,
        .closesWithParent = true};

    // The vector is shared because the preview handler and the answer handler both outlive this
    // function; `plan.readings` is empty of use after the move.
    const auto readings = std::make_shared<std::vector<LegacyReading>>(std::move(plan.readings));
    std::vector<Glib::ustring> titles;
    for (const auto& reading : *readings) titles.push_back(reading.title);
    auto* popup = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(titles));
    popup->set_name("readings");
    popup->set_halign(Gtk::Align::START);
    auto* preview = Gtk::make_managed<Gtk::Label>(legacyPreview(readings->front().text));
    preview->set_name("preview");
    preview->set_wrap(true);
    preview->set_xalign(0);
    preview->set_size_request(kPreviewWidth, -1);
    preview->add_css_class("dim-label");
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, kSpacing);
    box->set_halign(Gtk::Align::START);
    box->set_size_request(kPreviewWidth, -1);
    box->append(*popup);
    box->append(*preview);

    popup->property_selected().signal_changed().connect([popup, preview, readings] {
        const auto chosen = popup->get_selected();
        // With nothing selected GTK reports its invalid position, the largest guint, so the bounds
        // check also covers that case.
        if (chosen < readings->size()) preview->set_text(legacyPreview((*readings)[chosen].text));
    });
    auto& dialog = showAlert(question, [popup, readings, convert](int response) {
        const auto chosen = popup->get_selected();
        if (response == Gtk::ResponseType::OK && chosen < readings->size()) convert((*readings)[chosen].text);
    });
    dialog.get_message_area()->append(*box);
}

}  // namespace tovra
