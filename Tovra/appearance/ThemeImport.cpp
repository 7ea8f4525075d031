// ThemeImport.cpp - the import page sees only the chosen file's folder: a scheme of the import's
// own web context serves the empty page from memory and the files below that folder, nothing
// else, and every navigation after the first load is refused. Nothing is written anywhere but
// the Themes folder.
#include "appearance/ThemeImport.hpp"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/CHandle.hpp"
#include "platform/ReadFile.hpp"
#include "platform/Scheduler.hpp"
#include "platform/WeakClosure.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "shell/Resources.hpp"
#include "storage/AtomicFile.hpp"
#include "themes/ThemeLibrary.hpp"
#include "themes/UserThemes.hpp"
#include "ui/Alert.hpp"
#include "ui/FileChooser.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tovra {

namespace {

using GCharPtr = CHandle<char, g_free>;

// Counted in bytes, without the "typora-" prefix.
constexpr std::size_t kSlugLength = 30;
// The fixed host of the addresses origin() builds; lookUp() refuses a URI with another one.
constexpr const char* kHost = "theme";
/// The chosen file's folder, as the page addresses it.
constexpr std::string_view kFolderPath = "/folder/";
// The free names href, base, id and label are the argument keys that loaded() fills in, so a
// rename has to happen in both places. The base theme travels as JSON text and is parsed in the
// page.
constexpr const char* kCall = "return await tovraImportTypora(href, JSON.parse(base), id, label)";

/// The empty page; its policy lets in style sheets, fonts and images of our scheme only, and
/// no script: the application runs the conversion into it.
std::string pageHtml() {
    const std::string scheme = std::string(ThemeImport::kScheme) + ":";
    return "<!doctype html><html><head><meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" content=\""
           "default-src 'none'; style-src " + scheme + " 'unsafe-inline'; font-src " + scheme + " data:; img-src " +
           scheme + " data:\"></head><body></body></html>";
}

std::string origin() { return std::string(ThemeImport::kScheme) + "://" + kHost; }

/// The files below one folder, as the import page asks for them; what it may not have is
/// refused and noted.
struct FolderServer {
    fs::path folder;  // canonical
    // Shared with the ThemeImport, so the list goes on across imports and outlasts this server.
    std::shared_ptr<std::vector<std::string>> refused;

    struct Answer {
        std::string type;
        std::string body;
    };

    std::optional<Answer> respond(const std::string& uri) const {
        auto answer = lookUp(uri);
        if (!answer) refused->push_back(uri);
        return answer;
    }

    // Turns a URI into the empty page or one file of the folder, and gives nothing for the rest.
    // The checks go from text to disk: host, path prefix, plain components, then the resolved
    // location, so a malformed path is refused before the file system is asked.
    std::optional<Answer> lookUp(const std::string& uri) const {
        // The flag keeps the path percent-encoded, so that the unescape below is the only
        // decoding. A file named "a%20b.css" is asked for as "a%2520b.css"; one decoding gives the
        // name back, two would look for "a b.css".
        GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_ENCODED_PATH, nullptr);
        if (!parsed) return std::nullopt;
        const std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
        // Gives null for an escaped NUL character, which would cut the path short; the check below
        // refuses that.
        GCharPtr decoded(g_uri_unescape_string(g_uri_get_path(parsed), nullptr));
        g_uri_unref(parsed);
        if (host != kHost || !decoded) return std::nullopt;
        const std::string path = decoded.get();
        if (path == "/") return Answer{"text/html", pageHtml()};
        if (!path.starts_with(kFolderPath)) return std::nullopt;
        const std::string relative = path.substr(kFolderPath.size());
        // Every component a plain name: no "..", ".", empty part or absolute path.
        for (const auto& part : fs::path(relative))
            if (part.empty() || part == "." || part == ".." || part == "/") return std::nullopt;
        // An empty rest, from "/folder/" itself, has no components and so passes the loop above.
        if (relative.empty() || relative.ends_with('/')) return std::nullopt;
        std::error_code error;
        // Links are resolved: one that leaves the folder is refused like "..".
        const fs::path file = fs::canonical(folder / relative, error);
        if (error) return std::nullopt;
        // The slash at the end keeps a sibling out: with the folder "/a/themes", the file
        // "/a/themes-old/x.css" shares the prefix "/a/themes" but not "/a/themes/".
        const std::string inside = folder.string() + "/";
        if (file.string().compare(0, inside.size(), inside) != 0) return std::nullopt;
        auto body = readFile(file, {.limit = static_cast<std::size_t>(ThemeImport::kFileByteLimit)});
        if (!body) return std::nullopt;
        GCharPtr guessed(g_content_type_guess(file.filename().c_str(), nullptr, 0, nullptr));
        GCharPtr mime(guessed ? g_content_type_get_mime_type(guessed.get()) : nullptr);
        // CSS gets its type by extension, not from the system's guess, because a standards-mode
        // page ignores a style sheet served as another type. The other files take the guess, made
        // from the name alone.
        std::string type = file.extension() == ".css" ? "text/css" : mime ? mime.get() : "application/octet-stream";
        return Answer{std::move(type), std::move(*body)};
    }
};

// Runs for each request under the import's scheme. `data` is the FolderServer that was registered
// with the scheme, and a refusal reaches the page as a "not found" error.
void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto& server = *static_cast<FolderServer*>(data);
    const auto answer = server.respond(webkit_uri_scheme_request_get_uri(request));
    if (!answer) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not available to the import");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // g_bytes_new copies the body, so the answer may go when this function returns. The stream
    // keeps the bytes and the request keeps the stream, hence both references are dropped here.
    GBytes* bytes = g_bytes_new(answer->body.data(), answer->body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(answer->body.size()), answer->type.c_str());
    g_object_unref(stream);
}

/// The last component of `css`, escaped for the page's address of it.
std::string fileAddress(const fs::path& css) {
    // Escapes reserved characters as well, so that a "#" or "?" in the file name stays part of the
    // path; lookUp() undoes it.
    GCharPtr escaped(g_uri_escape_string(css.filename().c_str(), nullptr, FALSE));
    return origin() + std::string(kFolderPath) + escaped.get();
}

// Takes over `error` and frees it; the caller must not use it afterwards. A null error gives an
// empty text.
std::string gerror(GError* error) {
    std::string text = error && error->message ? error->message : "";
    if (error) g_error_free(error);
    return text;
}

}  // namespace

/// One import: its own web context, ephemeral session and hidden view.
struct ThemeImport::Run : std::enable_shared_from_this<Run> {
    // Null once the ThemeImport is gone. A pending conversion can keep the run alive longer than
    // its owner, so the callbacks test this before they use it.
    ThemeImport* owner = nullptr;
    fs::path css;
    Done done;
    std::string id;
    FolderServer* server = nullptr;  // owned by the context's scheme registration
    WebKitWebContext* context = nullptr;
    WebKitNetworkSession* session = nullptr;
    // Holds a reference of its own, taken when the view is made and handed on by the destructor.
    WebKitWebView* web = nullptr;
    // Set by the first navigation, the load of the empty page; later ones are refused.
    bool navigated = false;
    // Set when the page load finishes or fails, whichever comes first, so that only one of the two
    // handlers acts.
    bool loaded = false;
    ScopedTimer limit;
    ScopedTimer choose;

    ~Run() {
        // run() makes the context, session and view in one stretch without a return between them,
        // so a run without a view has no context or session to release either.
        if (!web) return;
        // Outside whatever signal of the view runs now; the view holds its context and session.
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer data) {
                // The idle callback owns the run's reference to the view: it stops the web process
                // first and then drops the reference.
                webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(data));
                g_object_unref(data);
                return G_SOURCE_REMOVE;
            },
            web, nullptr);
        g_object_unref(session);
        g_object_unref(context);
    }
};

ThemeImport::ThemeImport(Services services)
    : services_(std::move(services)),
      refusedRequests_(std::make_shared<std::vector<std::string>>()),
      refusedNavigations_(std::make_shared<int>(0)) {}

ThemeImport::~ThemeImport() {
    // A conversion still pending holds its run: it ends with the web process and finds no owner.
    for (const auto& run : lingering_) run->owner = nullptr;
    // The owner is cleared in both places before a web process is stopped below, so that callbacks
    // set off by the stop find no owner. The timers are cancelled because their callbacks capture
    // this object. The `done` of an import under way is not called.
    if (running_) {
        running_->owner = nullptr;
        running_->limit.cancel();
        running_->choose.cancel();
    }
    for (const auto& run : lingering_)
        if (run->web) webkit_web_view_terminate_web_process(run->web);
    if (running_ && running_->web) webkit_web_view_terminate_web_process(running_->web);
}

fs::path ThemeImport::standardScript() { return Resources::webDir() / "theme-import.js"; }

fs::path ThemeImport::standardBase() {
    const auto folder = ThemeLibrary::builtInFolder();
    // Joining an empty folder with the name would give the relative path "github.json", looked up
    // in the current directory. The empty path makes loaded() report missing resources instead.
    return folder.empty() ? fs::path() : folder / "github.json";
}

fs::path ThemeImport::otherEditorThemes() { return fs::path(g_get_user_config_dir()) / "Typora" / "themes"; }

// Keeps ASCII letters and digits in lower case and turns each run of other bytes into one "-",
// then trims the ends and cuts to length. "Café Noir" becomes "typora-caf-noir": the two bytes of
// "é" and the space collapse into one dash. Names with the same slug, such as "a b" and "a-b",
// share an id and so a file in the Themes folder.
std::string ThemeImport::themeId(std::string_view name) {
    std::string slug;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const bool keep = byte < 0x80 && std::isalnum(byte);
        const char out = keep ? static_cast<char>(std::tolower(byte)) : '-';
        if (out == '-' && !slug.empty() && slug.back() == '-') continue;
        slug.push_back(out);
    }
    const auto first = slug.find_first_not_of('-');
    slug = first == std::string::npos ? std::string() : slug.substr(first, slug.find_last_not_of('-') - first + 1);
    // Reached by a name without ASCII letters or digits, which leaves only dashes to trim; its id
    // is "typora-theme".
    if (slug.empty()) slug = "theme";
    return "typora-" + slug.substr(0, kSlugLength);
}

// Walks from separator to separator and skips empty pieces, so "night--owl_dark" gives "Night Owl
// Dark (Typora)". Only the first character of a piece changes; the rest keeps its case.
std::string ThemeImport::themeLabel(std::string_view name) {
    std::string label;
    std::size_t start = 0;
    // `start` may equal the size after a trailing separator; the search then finds nothing, the
    // piece is empty and the loop ends.
    while (start <= name.size()) {
        const auto end = name.find_first_of("-_", start);
        const auto piece = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!piece.empty()) {
            if (!label.empty()) label += ' ';
            // The first character upper-cased: a whole UTF-8 character, not its first byte.
            const char* next = g_utf8_find_next_char(piece.data(), piece.data() + piece.size());
            // The search for the next character gives null when the piece is a single character,
            // and the whole piece is then upper-cased.
            const auto length = next ? static_cast<std::size_t>(next - piece.data()) : piece.size();
            GCharPtr upper(g_utf8_strup(piece.data(), static_cast<gssize>(length)));
            label += upper.get();
            label += piece.substr(length);
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return label + " (Typora)";
}

WebKitWebView* ThemeImport::view() const noexcept { return running_ ? running_->web : nullptr; }

void ThemeImport::choose(Gtk::Window* parent) {
    FileChooserOptions options;
    options.title = Localization::title("Choose a Typora theme (a .css file) to use in Tovra.");
    options.parent = parent;
    options.accept = Localization::title("Import");
    options.filter = ChooserFilter{"CSS", {"text/css"}, {"css"}};
    std::error_code error;
    if (const auto themes = otherEditorThemes(); fs::is_directory(themes, error)) options.startFolder = themes;
    // The answer comes after this function has returned, when the ThemeImport may be gone; the
    // token is tested before `this` is used. No file means that nothing is imported.
    chooseFileToOpen(options, [this, alive = alive_.watch(), parent](std::optional<fs::path> css) {
        if (css && !alive.expired()) importFile(*css, parent);
    });
}

void ThemeImport::importFile(const fs::path& css, Gtk::Window* parent) {
    run(css, [this, parent](const ThemeImportOutcome& outcome) {
        // Choosing a theme is only this stored setting. The outcome arrives after the new file was
        // written and the user themes were sent out, so the id is known by then.
        if (outcome.ok()) services_.defaults.set(keys::theme, outcome.id);
        else showFailure(outcome, parent);
    });
}

void ThemeImport::showFailure(const ThemeImportOutcome& outcome, Gtk::Window* parent) {
    using Kind = ThemeImportOutcome::Kind;
    // GTK would show a refusal the user needs no word of: the first import goes on.
    if (outcome.kind == Kind::alreadyRunning) return;
    // The log gets the technical detail in English, while the dialog shows one of the localized
    // sentences below.
    g_warning("theme import: %s", outcome.detail.c_str());
    const char* detail = "";
    switch (outcome.kind) {
    case Kind::timedOut: detail = "The theme took too long to convert."; break;
    case Kind::resourcesMissing: detail = "Tovra’s conversion script or base theme is missing."; break;
    case Kind::notAnObject: detail = "The conversion gave no theme."; break;
    case Kind::writeFailed: detail = "The theme file could not be saved in the Themes folder."; break;
    // Covers pageFailed and scriptFailed. The remaining kinds do not get here: importFile()
    // handles success, and alreadyRunning has returned above.
    default: detail = "The style sheet could not be read."; break;
    }
    AlertOptions alert;
    alert.message = Localization::title("The theme could not be imported.");
    alert.detail = Localization::title(detail);
    alert.parent = parent;
    alert.closesWithParent = parent != nullptr;
    showAlert(alert);
}

// Starts an import that goes on through callbacks: the empty page loads, loaded() evaluates the
// script and calls its function, converted() saves the result, and finish() reports to `done`.
// Failures on the way also go through finish(), which ignores a run that is no longer the current
// one.
void ThemeImport::run(const fs::path& css, Done done) {
    using Kind = ThemeImportOutcome::Kind;
    if (running_) {
        done({Kind::alreadyRunning, {}, "An import is under way."});
        return;
    }
    auto run = std::make_shared<Run>();
    run->owner = this;
    run->css = css;
    run->done = std::move(done);
    // Set before the first step that can fail, because finish() only acts on the run stored here.
    running_ = run;
    // Weak, because the run owns the timer whose callback captures this; a strong pointer would
    // make the run keep itself alive.
    const std::weak_ptr<Run> weak = run;
    run->limit = ScopedTimer(services_.scheduler.after(kTimeLimit, [this, weak] {
        const auto run = weak.lock();
        if (!run || run != running_) return;
        // The conversion may still finish: its theme is then saved, though no longer chosen.
        lingering_.push_back(run);
        finish(run, {Kind::timedOut, {}, "No theme after the time limit."});
    }));

    std::error_code error;
    // The folder must be canonical because lookUp() compares it, as a text prefix, with canonical
    // file paths. Should absolute() fail, its empty path makes canonical() fail as well, so one
    // test of `error` covers both.
    const fs::path folder = fs::canonical(fs::absolute(css, error).parent_path(), error);
    if (error) {
        finish(run, {Kind::pageFailed, {}, "The style sheet's folder cannot be read: " + error.message()});
        return;
    }
    run->context = webkit_web_context_new();
    // The scheme registration below takes ownership and deletes the server through its destroy
    // function.
    run->server = new FolderServer{folder, refusedRequests_};
    webkit_web_context_register_uri_scheme(run->context, kScheme, serve, run->server,
                                           [](gpointer data) { delete static_cast<FolderServer*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(run->context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    run->session = webkit_network_session_new_ephemeral();
    // The context and session can only be set while the view is constructed, hence the generic
    // constructor with properties.
    run->web = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", run->context, "network-session",
                                            run->session, nullptr));
    // A new widget has a floating reference that a container would normally take; this view has no
    // container, so the run takes it.
    g_object_ref_sink(run->web);
    // Never shown: the size is what the page lays its samples out against.
    gtk_widget_set_size_request(GTK_WIDGET(run->web), 1000, 800);
    WebKitSettings* settings = webkit_web_view_get_settings(run->web);
    // Strips script from parsed markup only; the JavaScript the application itself evaluates in
    // loaded() still runs.
    webkit_settings_set_enable_javascript_markup(settings, FALSE);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    // What the policy handler needs: the run is weak because the run owns the view the handler
    // sits on, and the counter is shared so that it adds up over all imports.
    struct Holder {
        std::weak_ptr<Run> run;
        std::shared_ptr<int> refused;
    };
    g_signal_connect_data(
        run->web, "decide-policy",
        G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) -> gboolean {
            auto& holder = *static_cast<Holder*>(data);
            // Leaves responses to WebKit's default handling; only navigations and new windows are
            // decided here.
            if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
            const auto run = holder.run.lock();
            // The first load only: the page opens nothing, neither here nor in a new window.
            if (run && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !run->navigated) {
                run->navigated = true;
                return FALSE;
            }
            ++*holder.refused;
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }),
        new Holder{weak, refusedNavigations_}, [](gpointer data, GClosure*) { delete static_cast<Holder*>(data); },
        GConnectFlags{});
    connectWeak(run->web, "load-changed", weak, [](Run& run, WebKitWebView*, WebKitLoadEvent event) {
        if (event != WEBKIT_LOAD_FINISHED || run.loaded) return;
        run.loaded = true;
        if (run.owner) run.owner->loaded(run.shared_from_this());
    });
    connectWeak(run->web, "load-failed", weak,
                [](Run& run, WebKitWebView*, WebKitLoadEvent, char*, GError* error) -> gboolean {
                    // A refused navigation after the load fails here too; it ends nothing.
                    if (run.loaded || !run.owner) return FALSE;
                    run.loaded = true;
                    run.owner->finish(run.shared_from_this(),
                                      {ThemeImportOutcome::Kind::pageFailed, {}, error ? error->message : ""});
                    return FALSE;
                });
    // Comes last, so that the handlers above are in place when the first navigation asks for its
    // decision.
    webkit_web_view_load_uri(run->web, (origin() + "/").c_str());
}

// Ends the current run and calls its `done`. Callers must pass a pointer of their own, not
// running_ itself: the reset would empty the reference while it is still in use here.
void ThemeImport::finish(const std::shared_ptr<Run>& run, ThemeImportOutcome outcome) {
    if (!run || run != running_) return;
    // Reset before `done` is called, so that `done` can start the next import without being told
    // that one is under way.
    running_.reset();
    run->limit.cancel();
    run->choose.cancel();
    // Moved out of the run, so that it can be called only once and what it captured is released
    // when this function returns.
    auto done = std::move(run->done);
    if (done) done(outcome);
}

// Runs when the empty page is ready. It reads the script and base theme afresh for each import,
// evaluates the script, then calls the conversion function with its arguments.
void ThemeImport::loaded(const std::shared_ptr<Run>& run) {
    using Kind = ThemeImportOutcome::Kind;
    const auto script = readFile(services_.script);
    const auto baseText = services_.base.empty() ? std::nullopt : readFile(services_.base);
    // Parsing without exceptions gives a discarded value for bad JSON, and a missing base gives
    // null. Neither is an object, so both take the exit below.
    const json base = baseText ? json::parse(*baseText, nullptr, false) : json();
    if (!script || !base.is_object()) {
        finish(run, {Kind::resourcesMissing, {}, "The conversion script or the base theme is missing."});
        return;
    }
    const std::string name = run->css.stem().string();
    run->id = themeId(name);
    const std::string label = themeLabel(name);
    const std::string href = fileAddress(run->css);
    const std::string baseJson = base.dump(-1, ' ', false, json::error_handler_t::replace);

    // Carries the arguments to a callback that runs after loaded() has returned, so the strings
    // are held by value.
    struct Call {
        std::weak_ptr<Run> run;
        std::string href, base, label;
    };
    // The script's own result is of no interest; the call after it finds its function or fails.
    webkit_web_view_evaluate_javascript(
        run->web, script->data(), static_cast<gssize>(script->size()), nullptr, (origin() + "/theme-import.js").c_str(),
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes ownership back from the raw pointer, so the early return below frees the call
            // too.
            std::unique_ptr<Call> call(static_cast<Call*>(data));
            GError* error = nullptr;
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error))
                g_object_unref(value);
            g_clear_error(&error);
            const auto run = call->run.lock();
            // The run may have ended, or its ThemeImport may be gone, while the script was
            // evaluated.
            if (!run || !run->owner) return;
            GVariantDict arguments;
            g_variant_dict_init(&arguments, nullptr);
            g_variant_dict_insert(&arguments, "href", "s", call->href.c_str());
            g_variant_dict_insert(&arguments, "base", "s", call->base.c_str());
            g_variant_dict_insert(&arguments, "id", "s", run->id.c_str());
            g_variant_dict_insert(&arguments, "label", "s", call->label.c_str());
            // The pending call holds its run: a conversion that ends after the time limit is
            // still saved.
            webkit_web_view_call_async_javascript_function(
                run->web, kCall, -1, g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    // Owns the strong reference that was allocated for the call and releases it
                    // when the callback ends.
                    const std::unique_ptr<std::shared_ptr<Run>> held(static_cast<std::shared_ptr<Run>*>(data));
                    const auto run = *held;
                    GError* error = nullptr;
                    JSCValue* value =
                        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
                    // Without an owner there is nowhere to save the theme, so the result or the
                    // error is only freed.
                    if (!run->owner) {
                        if (value) g_object_unref(value);
                        g_clear_error(&error);
                        return;
                    }
                    if (!value) {
                        run->owner->converted(run, {Kind::scriptFailed, {}, gerror(error)}, {});
                        return;
                    }
                    std::string text;
                    // An array is an object to JavaScript as well, so it is ruled out separately.
                    // For other results the text stays empty, which converted() cannot parse and
                    // reports as notAnObject.
                    if (jsc_value_is_object(value) && !jsc_value_is_array(value)) {
                        GCharPtr json(jsc_value_to_json(value, 0));
                        if (json) text = json.get();
                    }
                    g_object_unref(value);
                    // The default outcome has the kind `imported`, so converted() goes on to save
                    // the text.
                    run->owner->converted(run, {}, text);
                },
                new std::shared_ptr<Run>(run));
        },
        new Call{run, href, baseJson, label});
}

// Takes the conversion's result for a run that is still current or past its time limit. For a late
// run the finish() calls below do nothing, because its timeout has already been reported; the
// theme is still written.
void ThemeImport::converted(const std::shared_ptr<Run>& run, ThemeImportOutcome outcome, const std::string& text) {
    using Kind = ThemeImportOutcome::Kind;
    const auto late = std::find(lingering_.begin(), lingering_.end(), run);
    const bool current = run == running_;
    if (late != lingering_.end()) lingering_.erase(late);
    if (!outcome.ok()) {
        finish(run, std::move(outcome));
        return;
    }
    const json theme = json::parse(text, nullptr, false);
    if (!theme.is_object()) {
        finish(run, {Kind::notAnObject, {}, "The conversion returned no JSON object."});
        return;
    }
    const fs::path folder = services_.user.folder();
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        finish(run, {Kind::writeFailed, {}, folder.string() + ": " + error.message()});
        return;
    }
    AtomicFile::Options options;
    options.followLinks = false;
    if (const auto failed = AtomicFile::write(folder / (run->id + ".json"), theme.dump(2) + "\n", options)) {
        finish(run, {Kind::writeFailed, {}, failed->message()});
        return;
    }
    // The folder is read again before the themes are sent, so that what goes out includes the file
    // just written.
    services_.user.read();
    services_.user.sendAll();
    // A late run stops here: its theme is in the list, but the user's current choice stays as it
    // is.
    if (!current) return;
    const std::weak_ptr<Run> weak = run;
    // Until this timer fires the run remains the current one, so a new import is still answered
    // with alreadyRunning. The pointer is weak because the run owns the timer.
    run->choose = ScopedTimer(services_.scheduler.after(kChooseDelay, [this, weak] {
        if (const auto run = weak.lock()) finish(run, {Kind::imported, run->id, {}});
    }));
}

}  // namespace tovra
