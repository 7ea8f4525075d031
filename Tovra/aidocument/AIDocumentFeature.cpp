// AIDocumentFeature.cpp - the two commands, their confirmations, the relay of the parts and
// the ends of the runs.
#include "aidocument/AIDocumentFeature.hpp"

#include <gtkmm.h>
#include <libintl.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "ai/AIDocumentRun.hpp"
#include "ai/AIRunProvider.hpp"
#include "ai/AIWindowRuns.hpp"
#include "ai/SilentRuns.hpp"
#include "aidocument/TranslationName.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/AppDocuments.hpp"
#include "editor/CommandRules.hpp"
#include "editor/EditorServices.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"
#include "folders/NoteFiles.hpp"
#include "settings/Defaults.hpp"
#include "settings/StateKeys.hpp"
#include "shell/Localization.hpp"
#include "TovraCore/Functions.hpp"
#include "ui/Alert.hpp"
#include "web/BridgeValues.hpp"
#include "web/PageKind.hpp"

using nlohmann::json;

namespace tovra {

namespace {

// A review writes into the note, a translation goes to a new one.
constexpr ActionRule kAIDocumentRules[] = {
    {"reviewDocumentWithAI",
     [](const CommandFacts& f) { return f.aiReady() && !f.readOnlyDocument() && f.enabled("aiReviewDocument"); }},
    {"translateDocumentWithAI", [](const CommandFacts& f) { return f.aiReady() && f.enabled("aiTranslateDocument"); }},
};
// A positive id, so it cannot collide with GTK's predefined responses such as CANCEL, which are
// negative.
constexpr int kGo = 1;

/// A number of `done`: 0 when missing or not an integer.
std::int64_t number(const json& done, const char* key) {
    // A failed call arrives here as a null value, so the type is checked before the field is
    // looked up.
    const json* value = done.is_object() ? bridgeField(done, key) : nullptr;
    if (!value || !value->is_number()) return 0;
    const double n = value->get<double>();
    // The round trip through the integer type rejects fractions: 3.0 gives 3, while 2.5 becomes 2,
    // differs from the original and counts as 0.
    return n == static_cast<double>(static_cast<std::int64_t>(n)) ? static_cast<std::int64_t>(n) : 0;
}

// A string of `done`, empty when missing or of another type. Callers cannot tell those cases from
// a field that really is empty.
std::string text(const json& done, const char* key) {
    const json* value = done.is_object() ? bridgeField(done, key) : nullptr;
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

/// The title for the count `n` with each "%@" replaced by the next of `values`.
std::string counted(const char* singular, const char* plural, std::int64_t n, std::initializer_list<std::string> values) {
    // The plural form is picked by the current language's own rules. A negative count is raised to
    // 0 first, because as an unsigned number it would turn into a huge one.
    std::string out = dngettext(Localization::kDomain, singular, plural, static_cast<unsigned long>(std::max<std::int64_t>(n, 0)));
    // The search resumes behind each inserted value, so a provider name that itself contains "%@"
    // is left as it is and does not swallow the next value.
    std::size_t from = 0;
    for (const auto& value : values) {
        const auto at = out.find("%@", from);
        // A translation with fewer placeholders than values is tolerated; the values left over are
        // dropped.
        if (at == std::string::npos) break;
        out.replace(at, 2, value);
        from = at + value.size();
    }
    return out;
}

/// "It’s sent in 3 parts." or "It goes to Name in 3 parts.".
std::string destination(int parts, const AIProvider& provider) {
    // A local provider is not named, so this text has one placeholder where the other has two. In
    // both, the count that picks the plural is the number of parts.
    if (provider.local) return counted("It’s sent in %@ part.", "It’s sent in %@ parts.", parts, {std::to_string(parts)});
    return counted("It goes to %@ in %@ part.", "It goes to %@ in %@ parts.", parts, {provider.name, std::to_string(parts)});
}

// Strips ASCII whitespace from both ends; other Unicode spaces stay. Text made of whitespace alone
// gives an empty string, which `ask` treats as no answer.
std::string trimmed(const std::string& value) {
    const auto first = value.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos) return {};
    // The second search cannot fail, since a character to keep was found above. For two spaces,
    // "German" and a newline, first is 2 and last is 7, so 6 characters are kept.
    return value.substr(first, value.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

// Compares whole strings by Unicode case folding rather than byte by byte, so "ÜBERSETZEN" matches
// "übersetzen". The folded copies are newly allocated and have to be freed here.
bool equalIgnoringCase(const std::string& a, const std::string& b) {
    gchar* x = g_utf8_casefold(a.c_str(), -1);
    gchar* y = g_utf8_casefold(b.c_str(), -1);
    const bool same = g_strcmp0(x, y) == 0;
    g_free(x);
    g_free(y);
    return same;
}

/// The parts of `ai.documentBegin`'s reply: arrays of string dictionaries; none otherwise.
std::optional<std::vector<std::vector<TovraCore::AiMessage>>> readParts(const json& reply) {
    // One malformed part or message discards the whole reply, so a run does not start with a gap
    // in it. An empty list is still a valid result and differs from none.
    const json* list = reply.is_object() ? bridgeField(reply, "parts") : nullptr;
    if (!list || !list->is_array()) return std::nullopt;
    std::vector<std::vector<TovraCore::AiMessage>> parts;
    for (const json& part : *list) {
        if (!part.is_array()) return std::nullopt;
        std::vector<TovraCore::AiMessage> messages;
        for (const json& message : part) {
            if (!message.is_object()) return std::nullopt;
            // All values are checked, not just the two read below: this is what keeps the
            // `get<std::string>` calls from throwing on another type.
            for (const auto& [key, value] : message.items())
                if (!value.is_string()) return std::nullopt;
            const json* role = bridgeField(message, "role");
            const json* content = bridgeField(message, "content");
            // A message without a role counts as the user's, and one without content is sent
            // empty.
            messages.push_back({role ? role->get<std::string>() : "user", content ? content->get<std::string>() : ""});
        }
        parts.push_back(std::move(messages));
    }
    return parts;
}

/// The rest of `choice` after `typed` when it starts with `typed`, ignoring case; none when it
/// does not or has nothing more.
std::optional<std::string> restAfter(const std::string& choice, const std::string& typed) {
    // Both strings are walked one character at a time, because upper and lower case can differ in
    // byte length and a byte offset from `typed` might split a character of `choice`. "ger"
    // against "German" leaves "man". The end of `choice` is tested before stepping, so a longer
    // `typed` cannot run past it.
    const char* c = choice.c_str();
    for (const char* t = typed.c_str(); *t; t = g_utf8_next_char(t), c = g_utf8_next_char(c))
        if (!*c || g_unichar_tolower(g_utf8_get_char(t)) != g_unichar_tolower(g_utf8_get_char(c))) return std::nullopt;
    // Everything was typed already, so there is nothing to add, and the caller goes on to the next
    // choice.
    if (!*c) return std::nullopt;
    return std::string(c);
}

/// The inline completion of one field.
struct InlineCompletion {
    // Tried in this order; the first one that fits is used.
    std::vector<std::string> choices;
    // Both are GLib source ids, 0 while nothing is queued. Each callback clears its id first,
    // since the source is gone once it returns and must not be removed a second time.
    guint due = 0;        // the completion of what was just typed
    guint restore = 0;    // the completed rest selected again
    // Set while this code changes the text or selection itself, so that the signal handlers ignore
    // the signals they caused.
    bool inserting = false;
    // Counted in characters, as GTK counts positions, not in bytes; -1 when no rest shows.
    int typed = -1;       // while a completed rest shows: the characters typed before it
    std::string shown;    // and the text with it

    // The queued callbacks hold a bare pointer to the field. This state is destroyed with the
    // field, so removing them here keeps them from running on a freed widget.
    ~InlineCompletion() {
        for (const guint source : {due, restore})
            if (source) g_source_remove(source);
    }
    // Valid only for a field that `completeInline` has prepared; on another one there is no state
    // to refer to.
    static InlineCompletion& of(GtkEditable* field) {
        return *static_cast<InlineCompletion*>(g_object_get_data(G_OBJECT(field), "tovra-inline-completion"));
    }
    /// Whether the completed rest shows with the caret just before it and nothing selected.
    bool collapsed(GtkEditable* field) const {
        // Comparing the text as well makes an old `typed` harmless: after an edit `shown` no
        // longer matches. With "Ger" typed and "German" showing, this holds when the caret is at 3
        // without a selection.
        return typed >= 0 && shown == gtk_editable_get_text(field) && !gtk_editable_get_selection_bounds(field, nullptr, nullptr) &&
               gtk_editable_get_position(field) == typed;
    }
};

/// Puts the rest of the first value that the typed text starts after it, selected, so the next
/// key replaces it; only with the caret at the end of the text and nothing selected.
gboolean completeTyped(gpointer data) {
    auto* field = GTK_EDITABLE(data);
    auto& completion = InlineCompletion::of(field);
    // Cleared before the early return below, or later keys would find a completion still pending
    // and never queue another.
    completion.due = 0;
    const std::string typed = gtk_editable_get_text(field);
    // Editable positions are character counts, so the byte length would be wrong for a word such
    // as "Français".
    const int length = static_cast<int>(g_utf8_strlen(typed.c_str(), -1));
    // An empty text would match the first choice and refill a field the user has just cleared; a
    // caret inside the text means a correction, not typing at the end.
    if (typed.empty() || gtk_editable_get_selection_bounds(field, nullptr, nullptr) || gtk_editable_get_position(field) != length)
        return G_SOURCE_REMOVE;
    for (const auto& choice : completion.choices) {
        const auto rest = restAfter(choice, typed);
        if (!rest) continue;
        // Passed in as the place to insert and moved by GTK past the new text. For "ger" and the
        // choice "German" it goes from 3 to 6, then 3 to 6 is selected. The typed letters keep
        // their case, so the field reads "german".
        int end = length;
        completion.inserting = true;
        gtk_editable_insert_text(field, rest->c_str(), -1, &end);
        gtk_editable_select_region(field, length, end);
        completion.inserting = false;
        // Recorded from the field after the insertion, so that `collapsed` compares with what
        // really stands there.
        completion.typed = length;
        completion.shown = gtk_editable_get_text(field);
        break;
    }
    return G_SOURCE_REMOVE;
}

/// Completes what is typed into `entry` from `choices` inline. Selecting text makes the field
/// the owner of the primary selection, and under X the notice that it lost the one it gave up
/// as the key replaced the last selection can come after the completion took it again: the
/// field then drops the completed rest's selection, and the keys that followed went in before
/// the rest ("German" became "Germanman"). A completed rest that lost its selection gets it
/// back, and a key typed before that still replaces the rest.
void completeInline(Gtk::Entry& entry, const std::vector<std::string>& choices) {
    // A GTK 4 entry hands its editing to an inner text widget. The insertion signal and the
    // selection have to be followed on that widget, so the entry itself is only the fallback.
    GtkEditable* field = gtk_editable_get_delegate(GTK_EDITABLE(entry.gobj()));
    if (!field) field = GTK_EDITABLE(entry.gobj());
    // The field owns the state and deletes it along with itself. It must be attached before the
    // handlers below are connected, as they read it without a check. Call this once for a field: a
    // second call would replace the state but connect the handlers twice.
    g_object_set_data_full(G_OBJECT(field), "tovra-inline-completion", new InlineCompletion{choices},
                           [](gpointer data) { delete static_cast<InlineCompletion*>(data); });
    // A key that comes before the selection is back still replaces the completed rest.
    g_signal_connect(field, "insert-text",
                     G_CALLBACK(+[](GtkEditable* field, const char*, int, int* position, gpointer) {
                         auto& completion = InlineCompletion::of(field);
                         // Runs before the field inserts the key. With "Ger" typed, "German"
                         // showing and the selection lost, an "m" at 3 first removes "man" and
                         // then goes in, giving "Germ" instead of "Germman". While the rest is
                         // still selected, GTK replaces it without help.
                         if (completion.inserting || !completion.collapsed(field) || *position != completion.typed) return;
                         completion.inserting = true;
                         gtk_editable_delete_text(field, completion.typed, -1);
                         completion.inserting = false;
                         // No completed rest stands any more, so a restore already queued finds
                         // nothing to select.
                         completion.typed = -1;
                     }),
                     nullptr);
    // Each key is completed once it has been handled in full, before the next one.
    g_signal_connect_after(field, "insert-text",
                           G_CALLBACK(+[](GtkEditable* field, const char*, int, int*, gpointer) {
                               auto& completion = InlineCompletion::of(field);
                               // Several insertions before the idle callback share one completion.
                               // Only insertions queue it, so deleting the selected rest with
                               // Backspace does not bring it straight back.
                               if (!completion.inserting && !completion.due)
                                   completion.due = g_idle_add_full(G_PRIORITY_HIGH, completeTyped, field, nullptr);
                           }),
                           nullptr);
    // The selection is not set from inside the notification but from an idle callback, once the
    // change that caused it is complete.
    const auto moved = +[](GtkEditable* field, GParamSpec*, gpointer) {
        auto& completion = InlineCompletion::of(field);
        if (!completion.inserting && completion.collapsed(field) && !completion.restore)
            completion.restore = g_idle_add_full(
                G_PRIORITY_HIGH,
                [](gpointer data) {
                    auto* field = GTK_EDITABLE(data);
                    auto& completion = InlineCompletion::of(field);
                    completion.restore = 0;
                    // Checked again, because a key or another move may have come between the
                    // notification and this callback.
                    if (!completion.collapsed(field)) return G_SOURCE_REMOVE;
                    completion.inserting = true;
                    // An end of -1 means the end of the text, so the whole rest is selected again.
                    gtk_editable_select_region(field, completion.typed, -1);
                    completion.inserting = false;
                    return G_SOURCE_REMOVE;
                },
                field, nullptr);
    };
    // Either property can change without the other, so both are watched; the pending id keeps a
    // double notice from queueing two restores.
    g_signal_connect(field, "notify::cursor-position", G_CALLBACK(moved), nullptr);
    g_signal_connect(field, "notify::selection-bound", G_CALLBACK(moved), nullptr);
}

}  // namespace

AIDocumentFeature::AIDocumentFeature(WindowContext& context) : WindowFeature(context) {}

AIDocumentFeature::~AIDocumentFeature() = default;

std::shared_ptr<WindowFeature> makeAIDocument(WindowContext& context) { return std::make_shared<AIDocumentFeature>(context); }

void AIDocumentFeature::install(WindowKinds&, Gio::ActionMap& actions) {
    // Kept without ownership for `validate`; the map has to outlive this feature's use of it. The
    // handlers hold weak references, so an action fired after the feature is gone does nothing.
    actions_ = &actions;
    actions.add_action("reviewDocumentWithAI", [weak = weakFrom(this)] {
        if (const auto self = weak.lock()) self->review();
    });
    actions.add_action("translateDocumentWithAI", [weak = weakFrom(this)] {
        if (const auto self = weak.lock()) self->translate();
    });
}

void AIDocumentFeature::validate(const CommandFacts& facts) {
    // Before `install` there are no actions to switch on or off.
    if (actions_) applyRules(*actions_, kAIDocumentRules, facts);
}

std::span<const ActionRule> AIDocumentFeature::rules() { return kAIDocumentRules; }

AIWindowRuns& AIDocumentFeature::ai() const {
    if (auto* runs = context().find<AIWindowRuns>()) return *runs;
    // A window without the AI actions: nothing is allowed, nothing sent.
    static SilentRuns none;
    return none;
}

std::vector<AIActionItem> AIDocumentFeature::actions() const {
    // The provider's functions may be unset and are tested before use; no list reads as an empty
    // one.
    const auto& provider = ai().provider();
    return provider.actions ? provider.actions() : std::vector<AIActionItem>{};
}

void AIDocumentFeature::beep() const { ai().beep(); }

// Keeps the actions that change text and need no parameter, because the review dialog has no
// second field to ask for one. Both the dialog's choices and the name lookup in
// `beginDocumentReview` use this filter, so a picked name is found again.
std::vector<AIActionItem> AIDocumentFeature::documentActions(const std::vector<AIActionItem>& all) {
    std::vector<AIActionItem> out;
    for (const auto& action : all)
        if ((action.change == "rewrite" || action.change == "shorten" || action.change == "translate") && !action.param)
            out.push_back(action);
    return out;
}

std::optional<AIProvider> AIDocumentFeature::commandProvider() {
    const auto& provider = ai().provider();
    const auto document = context().document();
    // Permission comes before the provider, so the set-up is not offered for a document that may
    // not be sent anyway.
    if (!provider.allowed || !provider.allowed(document.get())) return std::nullopt;
    auto current = provider.current ? provider.current(std::nullopt) : std::nullopt;
    if (!current) ai().showSetUp();
    return current;
}

// First asks the page how many parts the document makes, because the confirmation states that
// number. No part goes to a provider before the user confirms. The page answers with either a
// count or a reason for refusing.
void AIDocumentFeature::review() {
    const auto provider = commandProvider();
    if (!provider) return;
    context().call(PageKind::aiDocumentParts, json::object(), [weak = weakFrom(this), provider = *provider](BridgeResult result) {
        const auto self = weak.lock();
        if (!self) return;
        // A failed call becomes a null value, which passes through the checks below and ends in
        // the beep.
        const json reply = result.ok() ? result.value() : json();
        const json* parts = reply.is_object() ? bridgeField(reply, "parts") : nullptr;
        if (parts && parts->is_number_integer()) return self->askDocumentReview(parts->get<int>(), provider);
        const auto refused = text(reply, "refused");
        if (refused == "tooLong") return self->documentRefused(Localization::title("The document is too long to review."), "");
        if (refused == "empty") return self->documentRefused(Localization::title("The document has no text to review."), "");
        self->beep();
    });
}

void AIDocumentFeature::translate() {
    const auto provider = commandProvider();
    if (!provider) return;
    // Follows the same path as `review`, but with "copy" set, as it is again when the run begins.
    // A refusal other than "empty" only beeps.
    context().call(PageKind::aiDocumentParts, {{"copy", true}}, [weak = weakFrom(this), provider = *provider](BridgeResult result) {
        const auto self = weak.lock();
        if (!self) return;
        const json reply = result.ok() ? result.value() : json();
        const json* parts = reply.is_object() ? bridgeField(reply, "parts") : nullptr;
        if (parts && parts->is_number_integer()) return self->askDocumentTranslation(parts->get<int>(), provider);
        if (text(reply, "refused") == "empty")
            return self->documentRefused(Localization::title("The document has no text to translate."), "");
        self->beep();
    });
}

// Shows a question with an editable list. `chosen` is called only for the confirming button and a
// value that is not blank; Cancel, or a missing window, ends it silently.
void AIDocumentFeature::ask(const std::string& message, const std::string& detail, const std::vector<std::string>& choices,
                            const std::string& label, const std::string& placeholder, const std::string& button,
                            std::function<void(const std::string& value)> chosen) {
    auto* window = context().gtkWindow();
    if (!window) return;
    auto& dialog = showAlert({.message = message,
                              .detail = detail,
                              .buttons = {{button, kGo}, {Localization::title("Cancel"), static_cast<int>(Gtk::ResponseType::CANCEL)}},
                              .defaultResponse = kGo,
                              .kind = AlertKind::question,
                              .parent = window,
                              .closesWithParent = true},
                             {});
    // With an entry, so the user may type something that is not in the list.
    auto* combo = Gtk::make_managed<Gtk::ComboBoxText>(true);
    for (const auto& choice : choices) combo->append(choice);
    combo->set_size_request(256, 26);
    combo->set_halign(Gtk::Align::CENTER);
    auto* entry = combo->get_entry();
    // The first choice is filled in, so confirming at once uses it. This comes before
    // `completeInline` connects its handlers, so the prefilled text is not itself completed.
    entry->set_text(choices.empty() ? std::string() : choices.front());
    entry->set_placeholder_text(placeholder);
    entry->set_activates_default(true);
    // The field has no visible label, so screen readers get this one. The -1 ends the variable
    // argument list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(entry->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    completeInline(*entry, choices);
    dialog.get_message_area()->append(*combo);
    // The answer reads the combo while the dialog still stands.
    dialog.signal_response().connect(
        [combo, chosen = std::move(chosen)](int response) {
            if (response != kGo) return;
            const auto value = trimmed(combo->get_entry()->get_text());
            if (!value.empty()) chosen(value);
        },
        false);
    entry->grab_focus();
}

// Offers the action names, but free text is accepted too; `beginDocumentReview` tells the two
// apart.
void AIDocumentFeature::askDocumentReview(int parts, const AIProvider& provider) {
    std::vector<std::string> names;
    for (const auto& action : documentActions(actions())) names.push_back(action.name);
    ask(Localization::title("Review the whole document?"), destination(parts, provider), names,
        Localization::title("Instruction"), Localization::title("Action or instruction"), Localization::title("Review"),
        [weak = weakFrom(this)](const std::string& value) {
            if (const auto self = weak.lock()) self->beginDocumentReview(value);
        });
}

void AIDocumentFeature::askDocumentTranslation(int parts, const AIProvider& provider) {
    const auto all = actions();
    // Takes the first translating action that has a parameter, since the language is passed
    // through it. Without one no dialog opens.
    const auto found = std::ranges::find_if(all, [](const AIActionItem& a) { return a.change == "translate" && a.param; });
    if (found == all.end()) return;
    // Copied because the list ends with this method, while the answer comes later.
    const auto action = *found;
    ask(Localization::title("Translate the whole document?"),
        destination(parts, provider) + " " + Localization::title("The translation opens as a new document."),
        action.choices(context().services().defaults), *action.param, {}, Localization::title("Translate"),
        [weak = weakFrom(this), action](const std::string& value) {
            const auto self = weak.lock();
            if (!self) return;
            // Stored under the parameter's own key before the run starts, so the choice is kept
            // even if the run fails.
            self->context().services().defaults.set(keys::aiParam(*action.param), value);
            self->beginDocumentTranslation(action, value);
        });
}

// Text equal to an action's name, ignoring case, stands for that action's prompt and kind of
// change. Anything else is itself the instruction, with "rewrite" as the change. `started`
// receives the number of parts, or none when no run begins.
void AIDocumentFeature::beginDocumentReview(const std::string& text, Started started) {
    const auto listed = documentActions(actions());
    const auto found = std::ranges::find_if(listed, [&](const AIActionItem& a) { return equalIgnoringCase(a.name, text); });
    const std::optional<AIActionItem> action = found == listed.end() ? std::nullopt : std::optional(*found);
    const auto& services = ai().provider();
    // Asked for again now that the action is known, because an action can bring its own model.
    const auto provider = services.current ? services.current(action ? action->model : std::nullopt) : std::nullopt;
    if (!provider) {
        if (started) started(std::nullopt);
        return ai().showSetUp();
    }
    // The same id goes out with the beginning and with each finished part, tying the parts to this
    // run.
    const std::int32_t id = ai().nextId();
    begin({{"runId", id}, {"instruction", action ? action->prompt : text}, {"change", action ? action->change : "rewrite"}},
          *provider, std::nullopt, std::move(started));
}

void AIDocumentFeature::beginDocumentTranslation(const AIActionItem& action, const std::string& language, Started started) {
    const auto& services = ai().provider();
    const auto provider = services.current ? services.current(action.model) : std::nullopt;
    if (!provider) {
        if (started) started(std::nullopt);
        return ai().showSetUp();
    }
    std::string instruction = action.prompt;
    if (action.param) {
        // With the parameter "language" and the value "German", the mark is "{{language}}" and
        // "Into {{language}}." becomes "Into German.". The search goes on behind the inserted
        // value, so a value containing the mark cannot loop forever.
        const std::string mark = "{{" + *action.param + "}}";
        for (auto at = instruction.find(mark); at != std::string::npos; at = instruction.find(mark, at + language.size()))
            instruction.replace(at, mark.size(), language);
    }
    const std::int32_t id = ai().nextId();
    begin({{"runId", id}, {"instruction", instruction}, {"change", "translate"}, {"copy", true}}, *provider, language,
          std::move(started));
}

// Has the page split the document, then makes the run and sends its first parts. A language marks
// the run as a translation; without one it is a review.
void AIDocumentFeature::begin(json payload, const AIProvider& provider, std::optional<std::string> language, Started started) {
    // Taken before the call, so a reply that arrives after the page was attached anew is
    // recognised as outdated and refused.
    const std::int64_t generation = context().facts().generation();
    // Read out first, because the payload is moved away in the next statement.
    const auto id = payload["runId"].get<std::int32_t>();
    context().call(PageKind::aiDocumentBegin, std::move(payload),
                   [weak = weakFrom(this), generation, id, provider, language, started](BridgeResult result) {
                       const auto self = weak.lock();
                       auto parts = self && self->context().facts().generation() == generation && result.ok()
                                        ? readParts(result.value())
                                        : std::nullopt;
                       if (!parts) {
                           if (self) self->beep();
                           if (started) started(std::nullopt);
                           return;
                       }
                       auto& ai = self->ai();
                       // The old run is taken out of its place before it is cancelled. An answer
                       // that the cancelling sets off then finds itself outdated and is dropped by
                       // `partDone`.
                       if (const auto previous = std::exchange(ai.documentRun(), nullptr)) previous->cancel();
                       if (const auto style = ai.folderStyle())
                           for (auto& part : *parts) part = TovraCore::aiWithStyle(part, *style);
                       // Counted before the parts are moved into the run.
                       const int count = static_cast<int>(parts->size());
                       auto run = std::make_shared<AIDocumentRun>(id, provider, std::move(*parts));
                       run->language = language;
                       // Must precede the loop: `askNextPart` ignores a run that is not the
                       // current one.
                       ai.documentRun() = run;
                       ai.announce(Localization::title(language ? "Translating" : "Reviewing"));
                       // Fills the slots for parallel requests. The run is compared each time
                       // because an answer may come during the call and end or replace it. With
                       // fewer parts than slots, the extra calls find nothing waiting.
                       for (std::size_t i = 0; i < AIDocumentRun::kInFlight && ai.documentRun() == run; ++i)
                           self->askNextPart(run, generation);
                       if (started) started(count);
                   });
}

void AIDocumentFeature::askNextPart(const std::shared_ptr<AIDocumentRun>& run, std::int64_t generation) {
    if (ai().documentRun() != run || run->waiting.empty()) return;
    auto [part, messages] = std::move(run->waiting.front());
    // Removed before sending. An answer that came during `send` would call this method again
    // through `partDone` and must not find the same part still waiting.
    run->waiting.erase(run->waiting.begin());
    const auto& send = ai().provider().send;
    if (!send) return;
    // The callbacks hold both weakly, so a pending request keeps neither the feature nor a
    // finished run alive.
    const auto weak = weakFrom(this);
    const std::weak_ptr<AIDocumentRun> weakRun = run;
    auto handle = send(
        run->provider, std::move(messages), std::nullopt, false,
        [weak, weakRun] {
            const auto self = weak.lock();
            const auto held = weakRun.lock();
            // Tells the sender whether the answer is still wanted: only while this very run is the
            // current one.
            return self && held && self->ai().documentRun() == held;
        },
        {},
        [weak, weakRun, part, generation](AIResult result) {
            const auto self = weak.lock();
            const auto held = weakRun.lock();
            if (self && held) self->partDone(held, part, generation, std::move(result));
        });
    // Kept under the part's number, the key by which `partDone` removes it.
    if (handle) run->tasks[part] = std::move(handle);
}

// Takes one answer, sends the next waiting part and passes the result to the page. The page
// decides when the run is over, by putting "done" in its reply.
void AIDocumentFeature::partDone(const std::shared_ptr<AIDocumentRun>& run, int part, std::int64_t generation,
                                 AIResult result) {
    // A cancelled run, a newer one, or another attachment of the page: the answer is dropped.
    if (ai().documentRun() != run || context().facts().generation() != generation) return;
    run->tasks.erase(part);
    json payload{{"runId", run->id}, {"part", part}};
    if (const auto* failure = std::get_if<AIProvider::Failure>(&result)) {
        // A failed part is reported too, with "error" in place of "text", so the page learns the
        // outcome of that part as well.
        payload["error"] = failure->message;
    } else {
        const auto& reply = std::get<AIProvider::Reply>(result);
        payload["text"] = reply.text;
        run->count(reply.usage);
    }
    // The usage covers the run so far, not just this part, and is left out while there is none.
    if (auto usage = run->usage(); !usage.is_null()) payload["usage"] = std::move(usage);
    // Asked before the page is told, so the free slot is filled again without waiting for the
    // page's reply.
    askNextPart(run, generation);
    context().call(PageKind::aiDocumentPart, std::move(payload),
                   [weak = weakFrom(this), weakRun = std::weak_ptr(run), language = run->language](BridgeResult answer) {
                       const auto self = weak.lock();
                       if (!self || !answer.ok() || !answer.value().is_object()) return;
                       const json* done = bridgeField(answer.value(), "done");
                       // No "done" means that the page still expects parts.
                       if (!done || !done->is_object()) return;
                       // Cleared only if this run is still the current one, so a late reply cannot
                       // drop a newer run. The language was copied into the callback, since the
                       // run itself may be gone by now.
                       if (const auto held = weakRun.lock(); held && self->ai().documentRun() == held) self->ai().documentRun().reset();
                       if (language) self->documentTranslated(*done, *language);
                       else self->documentReviewEnded(*done);
                   });
}

// Announces the number of changes, then shows at most one message. A refusal comes first, then
// failed parts, held ones, and last a review without changes.
void AIDocumentFeature::documentReviewEnded(const json& done) {
    const auto changes = number(done, "changes");
    ai().announce(changes > 0 ? counted("%@ suggested change", "%@ suggested changes", changes, {std::to_string(changes)})
                              : Localization::title("No changes"));
    // A reason that is not listed below falls through to the counts.
    const json* refused = done.is_object() ? bridgeField(done, "refused") : nullptr;
    if (refused && refused->is_string()) {
        const auto why = refused->get<std::string>();
        if (why == "review") return documentRefused(Localization::title("The suggestions can’t be shown during another review."), "");
        if (why == "tooLong") return documentRefused(Localization::title("The document is too long to review with its changes."), "");
        if (why == "readOnly") return documentRefused(Localization::title("The document can’t be changed now."), "");
    }
    const auto parts = number(done, "parts");
    const auto failed = number(done, "failed");
    const auto held = number(done, "held");
    const auto edited = number(done, "edited");
    const auto message = text(done, "message");
    std::string title;
    std::string detail;
    // Nothing was reviewed, so the page's message becomes the title itself. Missing counts read as
    // 0 and land here as well; an empty message then shows nothing.
    if (failed == parts) {
        title = message;
    } else if (failed >= 1) {
        // Two numbers each need their own plural, so the phrase is built in two steps. For 1
        // failed of 3, this gives "of 3 parts" and the next line "1 of 3 parts wasn’t reviewed.".
        const auto of = counted("of %@ part", "of %@ parts", parts, {std::to_string(parts)});
        title = counted("%@ %@ wasn’t reviewed.", "%@ %@ weren’t reviewed.", failed, {std::to_string(failed), of});
        detail = message;
    } else if (held >= 1) {
        title = counted("%@ part wasn’t changed.", "%@ parts weren’t changed.", held, {std::to_string(held)});
        detail = Localization::title("Their suggestions lost text, links, code or other Markdown.");
    } else if (changes == 0 && edited >= 1) {
        title = Localization::title("The text changed during the review.");
    } else if (changes == 0) {
        title = Localization::title("No changes to suggest.");
    }
    // The title stays empty when there are changes and no part failed or was held; the
    // announcement is then enough.
    if (!title.empty()) documentRefused(title, detail);
}

// Opens the translation if at least one part succeeded, and otherwise says why there is none.
void AIDocumentFeature::documentTranslated(const json& done, const std::string& language) {
    const auto untranslated = number(done, "held") + number(done, "failed") + number(done, "edited");
    const json* translation = done.is_object() ? bridgeField(done, "text") : nullptr;
    // Of 4 parts with 3 left untranslated, the text still opens; with all 4 it would be only the
    // original again. Without a "parts" count, 0 is not below 0 and the refusal follows.
    if (translation && translation->is_string() && untranslated < number(done, "parts")) {
        const auto text = translation->get<std::string>();
        try {
            openTranslation(text, language);
        } catch (const std::exception& error) {
            // No text is lost: the translation opens untitled, and the error says why.
            openUntitledTranslation(text);
            if (context().gtkWindow()) context().presentError(error.what());
            return;
        }
        ai().announce(Localization::title("Translated"));
        if (untranslated > 0)
            documentRefused(counted("%@ part wasn’t translated.", "%@ parts weren’t translated.", untranslated,
                                    {std::to_string(untranslated)}),
                            Localization::title("They stay in the original language."));
        return;
    }
    const json* message = done.is_object() ? bridgeField(done, "message") : nullptr;
    documentRefused(message && message->is_string() ? message->get<std::string>()
                                                    : Localization::title("The document couldn’t be translated."),
                    "");
}

void AIDocumentFeature::openTranslation(const std::string& text, const std::string& language) {
    const auto document = context().document();
    const auto file = document ? document->filePath() : std::nullopt;
    const auto& offers = *context().services().offers;
    auto* files = offers.find<NoteFiles>();
    // Without a file there is no folder to put the translation beside, and without `NoteFiles`
    // nothing to create it with.
    if (!file || !files) return openUntitledTranslation(text);
    // Created in the original's folder under a name derived from the original's and the language.
    // An exception from here is caught in `documentTranslated`, which opens the text untitled.
    const auto made = files->createFile(file->parent_path(), translationName(file->filename().string(), language), text);
    if (auto* documents = offers.find<AppDocuments>()) documents->openDocument(made);
}

void AIDocumentFeature::openUntitledTranslation(const std::string& text) {
    auto* documents = context().services().offers->find<AppDocuments>();
    const auto document = documents ? documents->makeUntitledDocument() : nullptr;
    if (!document) return;
    // Revision 1 of an untitled document: edited, and kept by the crash journal.
    document->takeImportedText(text);
    // Shown only after the text is in, so the window does not start with an empty document.
    documents->showNewDocument(document);
}

// Also used for notices about runs that succeeded in part. Without a window there is nowhere to
// show them, and they are dropped.
void AIDocumentFeature::documentRefused(const std::string& title, const std::string& detail) {
    if (context().gtkWindow()) context().presentError(title, detail);
}

}  // namespace tovra
