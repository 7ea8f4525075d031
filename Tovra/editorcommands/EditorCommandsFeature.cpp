// EditorCommandsFeature.cpp - the editor commands' actions: each runs on the tab's document and
// page, and is enabled and titled by the menu rules whenever what they read changes.
#include "editorcommands/EditorCommandsFeature.hpp"

#include <gtkmm.h>
#include <webkit/webkit.h>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"
#include "editor/ActionStates.hpp"
#include "editor/CommandRules.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorTab.hpp"
#include "editor/MenuItems.hpp"
#include "editor/SidebarPort.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"
#include "editor/WindowKinds.hpp"
#include "platform/DesktopOpen.hpp"
#include "ui/KeyboardFocus.hpp"
#include "web/BridgeValues.hpp"
#include "web/EditorWebView.hpp"
#include "web/PageKind.hpp"

namespace tovra {

namespace {

// Medium date and short time in ICU's default locale, as UTF-8. The time is in milliseconds since
// the epoch.
std::string dateText(UDate now) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale::getDefault()));
    // ICU reports failure here by a null formatter; the empty text then makes insertDate insert
    // nothing.
    if (!format) return {};
    icu::UnicodeString text;
    format->format(now, text, status);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Read by validate and handed out by rules(), so both give the same answer. For toggleReading, an
// attached page with a document that does not allow reading gives false; an attached page without
// a document gives true.
constexpr ActionRule kEditorCommandRules[] = {
    {"insertDate", [](const CommandFacts& f) { return f.pageTakesTyping(); }},
    {"showInFileManager", [](const CommandFacts& f) { return f.hasFile; }},
    // A locked file or an unconfirmed legacy encoding is read-only whatever reading mode says.
    {"toggleReading", [](const CommandFacts& f) { return f.attached && (!f.hasDocument || f.readingAllowed); }},
};

}  // namespace

EditorCommandsFeature::EditorCommandsFeature(WindowContext& context) : WindowFeature(context) {}

std::shared_ptr<WindowFeature> makeEditorCommands(WindowContext& context) {
    return std::make_shared<EditorCommandsFeature>(context);
}

// The handlers hold the feature weakly, because the action map and the kind table may keep them
// after the feature is gone; a late activation then does nothing.
void EditorCommandsFeature::install(WindowKinds& kinds, Gio::ActionMap& actions) {
    actions_ = &actions;
    const auto weak = weakFrom(this);
    actions.add_action("showInFileManager", [weak] {
        if (const auto self = weak.lock()) self->showInFileManager();
    });
    for (const auto& id : MenuItems::commandIds(context().services().menus)) {
        const auto name = commandAction(id);
        // An action already in the map keeps its handler. Its id also stays out of commandIds_, so
        // validate does not apply the command rules to it.
        if (actions.lookup_action(name)) continue;
        actions.add_action(name, [weak, id] {
            if (const auto self = weak.lock()) self->performCommand(id);
        });
        commandIds_.push_back(id);
    }

    // Takes the command id as its parameter, so one action can run any command. It is not in
    // commandIds_, and validate does not set its state; the route chosen in performCommand decides
    // what happens.
    auto command = Gio::SimpleAction::create("tovraCommand", Glib::VARIANT_TYPE_STRING);
    command->signal_activate().connect([weak](const Glib::VariantBase& parameter) {
        if (!parameter.is_of_type(Glib::VARIANT_TYPE_STRING)) return;
        const std::string id = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
        if (const auto self = weak.lock()) self->performCommand(id);
    });
    actions.add_action(command);

    actions.add_action("insertDate", [weak] {
        if (const auto self = weak.lock()) self->insertDate();
    });
    // Stateful, so the menu shows whether reading mode is on.
    auto reading = Gio::SimpleAction::create_bool("toggleReading", false);
    // With a handler connected, GIO no longer flips a boolean action by itself. The handler
    // changes the document, and the check mark follows when validate runs with the new facts.
    reading->signal_activate().connect([weak](const Glib::VariantBase&) {
        if (const auto self = weak.lock()) self->toggleReading();
    });
    actions.add_action(reading);

    kinds.on(PageKind::insertNative, [weak](const BridgeMessage& message) {
        if (const auto self = weak.lock()) self->insertNative(message);
    });
}

void EditorCommandsFeature::validate(const CommandFacts& facts) {
    if (!actions_) return;
    applyRules(*actions_, kEditorCommandRules, facts);
    // The name must match a row of the table, since the result of the lookup is dereferenced
    // without a check.
    setActionState(*actions_, "toggleReading", ItemState{.enabled = *ruled(kEditorCommandRules, "toggleReading", facts),
                                                          .checked = facts.reading});
    const auto& services = context().services();
    auto* window = context().gtkWindow();
    // The menus are the application's, shared by its windows: the window in front titles them.
    const bool front = !services.application || (window && window->is_active());
    // Enabling is done on this window's own actions whether or not it is in front. Titles are
    // written just by the front window, so a window behind it cannot put its own undo title into
    // the shared menu.
    for (const auto& id : commandIds_) {
        const auto name = commandAction(id);
        const auto state = CommandRules::command(id, facts);
        if (const auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(actions_->lookup_action(name)))
            action->set_enabled(state.enabled);
        if (front && state.title) MenuItems::retitle(services.menus, "win." + name, *state.title);
    }
}

std::span<const ActionRule> EditorCommandsFeature::rules() { return kEditorCommandRules; }

// The facts are read afresh at activation, so the route fits where the keyboard is now and not
// where it was at the last validate.
void EditorCommandsFeature::performCommand(const std::string& commandId) {
    const auto facts = context().facts().commandFacts();
    auto* window = context().gtkWindow();
    switch (CommandRules::route(commandId, facts)) {
        case CommandRules::Route::Field:
            // Any id other than "undo" ends up as redo here, so the rules must choose this route
            // for those two commands alone.
            if (GtkWidget* focus = window ? KeyboardFocus::field(GTK_ROOT(window->gobj())) : nullptr)
                gtk_widget_activate_action(focus, commandId == "undo" ? "text.undo" : "text.redo", nullptr);
            break;
        case CommandRules::Route::Page:
            context().call(PageKind::cmdExecute, {{"commandId", commandId}}, [](const BridgeResult&) {});
            break;
        case CommandRules::Route::FileUndo:
            // True asks for redo, false for undo. The actions are validated afterwards because the
            // step just taken changes what can be undone or redone next.
            if (auto* sidebar = context().find<EditorTab>()->sidebar()) sidebar->undoFileOperation(commandId == "redo");
            context().facts().validateActions();
            break;
        case CommandRules::Route::Nothing:
            break;
    }
}

void EditorCommandsFeature::insertDate() {
    const auto document = context().document();
    const auto& web = context().web();
    // Checked here as well as in the rules, because insertNative calls this directly and so passes
    // by the action's enabled state.
    if (!context().facts().attached() || !web || (document && document->readOnly())) return;
    gtk_widget_grab_focus(GTK_WIDGET(web->webView()));
    // GLib gives microseconds and ICU wants milliseconds: 1700000000000000 becomes 1700000000000.
    const std::string text = dateText(static_cast<UDate>(g_get_real_time() / 1000));
    if (text.empty()) return;
    // Inserted as typed text, so the page's own input handling and undo take it.
    webkit_web_view_execute_editing_command_with_argument(web->webView(), "InsertText", text.c_str());
}

// Keeping starts once the web view exists and ends in pageAttached, which collects the text.
void EditorCommandsFeature::viewInstalled() {
    const auto* window = context().gtkWindow();
    if (window && context().web())
        earlyKeys_.watch(GTK_WIDGET(window->gobj()), GTK_WIDGET(context().web()->webView()));
}

void EditorCommandsFeature::pageAttached() {
    // Taken before the checks, so the key controller is removed even when the text cannot be
    // inserted. Typing a, b, Backspace, c meanwhile gives "ac". With nothing typed, the focus
    // stays where it is.
    const std::string typed = earlyKeys_.take();
    const auto document = context().document();
    const auto& web = context().web();
    if (typed.empty() || !web || (document && document->readOnly())) return;
    gtk_widget_grab_focus(GTK_WIDGET(web->webView()));
    webkit_web_view_execute_editing_command_with_argument(web->webView(), "InsertText", typed.c_str());
}

void EditorCommandsFeature::toggleReading() {
    const auto document = context().document();
    if (!document) return;
    // The flag is set before syncReadOnly, which therefore runs with the new value.
    document->setReading(!document->reading());
    document->syncReadOnly();
}

void EditorCommandsFeature::showInFileManager() {
    const auto document = context().document();
    // The qualifier is needed: inside the class the plain name finds this method, which takes no
    // path. Without a document or a file nothing happens.
    if (const auto& file = document ? document->filePath() : std::nullopt) tovra::showInFileManager(*file);
}

// An item that is missing or not a string becomes an empty name, which matches neither insertion,
// yet the page still gets its answer. The answer is the same empty object whether or not a date
// was inserted.
void EditorCommandsFeature::insertNative(const BridgeMessage& message) {
    const auto* item = bridgeField(message.payload, "item");
    const std::string name = item && item->is_string() ? item->get<std::string>() : std::string();
    if (name == "insertDate") insertDate();
    // Answered first: the image form follows the answer.
    message.reply(nlohmann::json::object());
    // Insert Image is the image feature's: reached through the window, as the menu reaches it.
    if (name == "insertImage" && context().gtkWindow())
        gtk_widget_activate_action(GTK_WIDGET(context().gtkWindow()->gobj()), "win.insertImage", nullptr);
}

}  // namespace tovra
