// EditorController+Commands.cpp - the window commands beside the page's own: headings, the count
// line, and the enabled state of the window's own actions; each feature enables its own.
#include <gtkmm.h>
#include <webkit/webkit.h>

#include <nlohmann/json.hpp>

#include "document/EncodingLabels.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/ActionStates.hpp"
#include "editor/ColumnSlides.hpp"
#include "editor/CommandRules.hpp"
#include "editor/CountLine.hpp"
#include "editor/DocumentSettings.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/WindowToolbar.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/WindowColumns.hpp"
#include "editor/WindowFeature.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "ui/KeyboardFocus.hpp"
#include "web/EditorWebView.hpp"
#include "web/PageKind.hpp"

namespace tovra {

CommandFacts EditorController::commandFacts() const {
    CommandFacts facts;
    facts.commands = &commands_;
    facts.attached = attached_;
    const auto document = doc_.lock();
    facts.hasDocument = document != nullptr;
    facts.readOnly = document && document->readOnly();
    facts.hasFile = document && document->filePath();
    facts.viewMode = viewMode_.value_or("");
    facts.insertForms = services_->defaults.find(keys::insertForms).value_or(false);
    facts.obsidian = services_->defaults.find(keys::obsidian).value_or(false);
    facts.selection = selection_.anchor != selection_.head;
    facts.aiAllowed = aiAllowed(services_->defaults, document.get());
    if (document) {
        facts.readingAllowed = (isUnicode(document->encoding()) || document->encodingConfirmed()) && !document->fileLocked();
        facts.reading = document->reading();
    }
    if (window_) {
        // The menus hold the keyboard while their items are validated and chosen: the field they
        // took it from still decides.
        GtkWidget* focus = KeyboardFocus::field(GTK_ROOT(window_->gtkWindow().gobj()));
        facts.fieldActive = focus != nullptr;
        facts.fieldSelection = focus && GTK_IS_EDITABLE(focus) &&
                               gtk_editable_get_selection_bounds(GTK_EDITABLE(focus), nullptr, nullptr);
        facts.fieldEditable = focus && (GTK_IS_EDITABLE(focus) ? gtk_editable_get_editable(GTK_EDITABLE(focus))
                                        : GTK_IS_TEXT_VIEW(focus) && gtk_text_view_get_editable(GTK_TEXT_VIEW(focus)));
        // GTK's text fields keep their own undo history; whether it holds a step is not
        // public, so undo stays offered while one has the keyboard.
        facts.fieldCanUndo = facts.fieldCanRedo = facts.fieldActive;
    }
    if (GdkDisplay* display = gdk_display_get_default()) {
        // Another application's clipboard lists only its MIME types: count what reads as text.
        GdkContentFormats* formats = gdk_content_formats_union_deserialize_gtypes(
            gdk_content_formats_ref(gdk_clipboard_get_formats(gdk_display_get_clipboard(display))));
        facts.clipboardText = gdk_content_formats_contain_gtype(formats, G_TYPE_STRING);
        gdk_content_formats_unref(formats);
    }
    if (sidebar()) {
        facts.sidebarShown = columns_->shows(SideColumn::sidebar);
        facts.sidebarMode = sidebar()->mode();
        facts.fileView = sidebar()->fileView();
        facts.hasRoot = sidebar()->root().has_value();
        facts.renaming = sidebar()->isRenaming();
        if (const auto undo = sidebar()->fileUndo()) {
            facts.fileUndo = true;
            facts.fileCanUndo = undo->canUndo;
            facts.fileCanRedo = undo->canRedo;
            facts.fileUndoTitle = undo->undoTitle;
            facts.fileRedoTitle = undo->redoTitle;
        }
    }
    for (const auto& feature : features_) feature->addFacts(facts);
    return facts;
}

void EditorController::validateActions() {
    if (!window_ || window_->current().get() != this) return;
    const auto facts = commandFacts();
    auto& gtk = window_->gtkWindow();
    setActionEnabled(gtk, "jumpToHeading", facts.attached);
    setActionEnabled(gtk, "newWindowForDocument", facts.attached && facts.hasDocument);
    // The menus are the application's, shared by its windows: the window in front titles them.
    const bool front = !services_->application || gtk.is_active();
    for (const auto& feature : features_) feature->validate(facts);
    columns_->validateActions(facts, front);
    toolbar_->validate(facts);
    refreshSubtitle();
}

void EditorController::jumpToHeading(std::uint64_t from) {
    if (!attached_) return;
    call(PageKind::reveal, {{"from", from}}, [](const BridgeResult&) {});
    if (web_) gtk_widget_grab_focus(GTK_WIDGET(web_->webView()));
}

std::string EditorController::countLine() const {
    const auto document = doc_.lock();
    // Every reason counts: GTK's title bar has no lock of its own, so a locked file would look
    // writable until typed into.
    const bool readOnly = document && document->readOnly();
    // The page counts an empty selection too; only a real one goes in front of the total.
    if (selection_.anchor == selection_.head && counts_.is_object() && counts_.contains("selected")) {
        auto counts = counts_;
        counts.erase("selected");
        return CountLine::line(services_->defaults.get(keys::countUnit), counts, readOnly);
    }
    return CountLine::line(services_->defaults.get(keys::countUnit), counts_, readOnly);
}

}  // namespace tovra
