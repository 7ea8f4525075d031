// EditorController+Commands.cpp - the window commands beside the page's own: the date, reading
// mode, headings, the count line, and the enabled state of the window's actions.
#include <gtkmm.h>
#include <webkit/webkit.h>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <nlohmann/json.hpp>

#include "document/EncodingLabels.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/ColumnSlides.hpp"
#include "editor/CommandRules.hpp"
#include "editor/CountLine.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorToolbar.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/MenuItems.hpp"
#include "editor/WindowColumns.hpp"
#include "editor/WindowFeature.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "web/BridgeValues.hpp"
#include "web/EditorWebView.hpp"

namespace tovra {

namespace {

// The window actions the menu rules decide that are still the controller's own.
constexpr const char* kRuledActions[] = {
    "checkDocumentLinks",
    "checkFolderLinks",
    "createPortableCopy",
    "renameHeading",
    "extractSection",
    "jumpToHeading",
    "exportHTML",
    "exportPlainHTML",
    "exportPDF",
    "exportWord",
    "exportRTF",
    "exportRTFD",
    "exportImage",
    "exportPandoc",
    "printDocument",
    "showPagePreview",
    "insertDate",
    "insertImage",
    "downloadAllImages",
    "showInFileManager",
    "cleanUpImages",
    "toggleReading",
    "newWindowForDocument",
    "showFileTree",
    "showOutline",
    "chooseFileView",
};

std::string dateText(UDate now) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale::getDefault()));
    if (!format) return {};
    icu::UnicodeString text;
    format->format(now, text, status);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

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
    if (document) {
        facts.readingAllowed = (isUnicode(document->encoding()) || document->encodingConfirmed()) && !document->fileLocked();
        facts.reading = document->reading();
    }
    if (window_) {
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_->gtkWindow().gobj()));
        facts.fieldActive = focus && (GTK_IS_EDITABLE(focus) || GTK_IS_TEXT_VIEW(focus));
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

void EditorController::installCommandActions(EditorWindow& window, const EditorServices& services) {
    auto& gtk = window.gtkWindow();
    if (gtk.lookup_action("showInFileManager")) return;
    const std::weak_ptr<EditorWindow> weak = window.shared_from_this();
    gtk.add_action("showInFileManager", [weak] {
        const auto held = weak.lock();
        if (const auto controller = held ? held->current() : nullptr) controller->showInFileManager();
    });
    for (const auto& id : MenuItems::commandIds(services.menus)) {
        const auto name = commandAction(id);
        if (gtk.lookup_action(name)) continue;
        gtk.add_action(name, [weak, id] {
            const auto held = weak.lock();
            if (const auto controller = held ? held->current() : nullptr) controller->performCommand(id);
        });
    }
}

void EditorController::validateActions() {
    if (!window_ || window_->current().get() != this) return;
    const auto facts = commandFacts();
    auto& gtk = window_->gtkWindow();
    const auto simple = [&](const std::string& name) {
        return std::dynamic_pointer_cast<Gio::SimpleAction>(gtk.lookup_action(name));
    };
    WindowFeature::applyRules(gtk, kRuledActions, facts);
    // The menus are the application's, shared by its windows: the window in front titles them.
    const bool front = !services_->application || gtk.is_active();
    for (const std::string name : gtk.list_actions()) {
        if (!name.starts_with(kCommandActionPrefix)) continue;
        const std::string id = name.substr(kCommandActionPrefix.size());
        const auto state = CommandRules::command(id, facts);
        if (const auto action = simple(name)) action->set_enabled(state.enabled);
        if (front && state.title) MenuItems::retitle(services_->menus, "win." + name, *state.title);
    }
    for (const auto& feature : features_) feature->validate(facts);
    columns_->validateActions(front);
    // No AI provider is available here, so the setting alone decides.
    if (auto* toolbar = window_->toolbar()) toolbar->validate(facts, services_->defaults.get(keys::aiEnabled));
    refreshSubtitle();
}

void EditorController::performCommand(const std::string& commandId) {
    const auto facts = commandFacts();
    switch (CommandRules::route(commandId, facts)) {
        case CommandRules::Route::Field:
            if (GtkWidget* focus = window_ ? gtk_root_get_focus(GTK_ROOT(window_->gtkWindow().gobj())) : nullptr)
                gtk_widget_activate_action(focus, commandId == "undo" ? "text.undo" : "text.redo", nullptr);
            break;
        case CommandRules::Route::Page:
            runCommand(commandId);
            break;
        case CommandRules::Route::FileUndo:
            if (sidebar()) sidebar()->undoFileOperation(commandId == "redo");
            validateActions();
            break;
        case CommandRules::Route::Nothing:
            break;
    }
}

void EditorController::insertDate() {
    const auto document = doc_.lock();
    if (!attached_ || !web_ || (document && document->readOnly())) return;
    gtk_widget_grab_focus(GTK_WIDGET(web_->webView()));
    const std::string text = dateText(static_cast<UDate>(g_get_real_time() / 1000));
    if (text.empty()) return;
    // Inserted as typed text, so the page's own input handling and undo take it.
    webkit_web_view_execute_editing_command_with_argument(web_->webView(), "InsertText", text.c_str());
}

void EditorController::toggleReading() {
    const auto document = doc_.lock();
    if (!document) return;
    document->setReading(!document->reading());
    document->syncReadOnly();
}

void EditorController::jumpToHeading(std::uint64_t from) {
    if (!attached_) return;
    call("reveal", {{"from", from}}, [](const BridgeResult&) {});
    if (web_) gtk_widget_grab_focus(GTK_WIDGET(web_->webView()));
}

std::string EditorController::countLine() const {
    const auto document = doc_.lock();
    // Only an unconfirmed legacy encoding marks the count: locks and reading mode show elsewhere.
    const bool legacy = document && !isUnicode(document->encoding()) && !document->encodingConfirmed();
    // The page counts an empty selection too; only a real one goes in front of the total.
    if (selection_.anchor == selection_.head && counts_.is_object() && counts_.contains("selected")) {
        auto counts = counts_;
        counts.erase("selected");
        return CountLine::line(services_->defaults.find(keys::countUnit), counts, legacy);
    }
    return CountLine::line(services_->defaults.find(keys::countUnit), counts_, legacy);
}

bool EditorController::handleCommands(const BridgeMessage& message, MarkdownDocument&) {
    if (message.kind == "insert.native") {
        const auto* item = bridgeField(message.payload, "item");
        if (item && item->is_string() && item->get<std::string>() == "insertDate") insertDate();
    } else {
        return false;
    }
    message.reply(nlohmann::json::object());
    return true;
}

}  // namespace tovra
