// LockedView.cpp
#include "LockedView.hpp"

#include <glib/gstdio.h>
#include <webkit/webkit.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace tovra::preview {

namespace {

// Block every load, then let data: (inlined pictures) and about: (the page itself) through.
constexpr std::string_view kRules = R"([
  {"trigger": {"url-filter": ".*"}, "action": {"type": "block"}},
  {"trigger": {"url-filter": "^data:"}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^about:"}, "action": {"type": "ignore-previous-rules"}}
])";

// Makes WebKit views that share one ephemeral session and one compiled content filter, and that
// refuse to navigate away from the page they are given. makeLockedView asks withFilter for the
// filter, which answers at once when it is ready and otherwise queues the request until the
// compile ends. loadLockedPage then marks the view under this key, and decidePolicy uses up the
// mark on the about:blank navigation that the load causes. The mark must therefore be set before
// the load starts.
constexpr const char* kAllowNext = "tovra-allow-next-load";

// The filter, compiled once per process in a folder of its own.
struct FilterStore {
    fs::path folder;
    WebKitUserContentFilter* filter = nullptr;
    bool compiling = false;
    std::vector<std::function<void(WebKitUserContentFilter*)>> waiting;

    // The folder is still set here only if the process exits during a compile, because finish
    // clears it.
    ~FilterStore() {
        std::error_code error;
        if (!folder.empty()) fs::remove_all(folder, error);
    }
};

WebKitNetworkSession* ephemeralSession() {
    // Created on first use and kept for the life of the process; the views made here share it.
    static WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
    return session;
}

FilterStore& store() {
    static FilterStore the;
    return the;
}

void withFilter(std::function<void(WebKitUserContentFilter*)> use) {
    FilterStore& s = store();
    if (s.filter) {
        use(s.filter);
        return;
    }
    s.waiting.push_back(std::move(use));
    // The request is already queued, so a call made during a compile is answered by that compile's
    // finish.
    if (s.compiling) return;
    s.compiling = true;
    const std::string name = (fs::temp_directory_path() / "tovra-preview-XXXXXX").string();
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    if (g_mkdtemp(buffer.data())) s.folder = buffer.data();
    // It captures nothing and goes back through store(), because it has to travel as a plain
    // function pointer in the callback's data.
    auto finish = [](WebKitUserContentFilter* filter) {
        FilterStore& s = store();
        // After a failure this stays null, so a later request starts a new compile in a new
        // folder.
        s.filter = filter;
        // The compiled filter is held in memory: its folder can go at once.
        std::error_code error;
        if (!s.folder.empty()) fs::remove_all(s.folder, error);
        s.folder.clear();
        s.compiling = false;
        // The queue is moved out before the callbacks run, so one that calls withFilter again
        // cannot change the list being walked.
        auto waiting = std::move(s.waiting);
        s.waiting.clear();
        for (auto& use : waiting) use(filter);
    };
    if (s.folder.empty()) {
        finish(nullptr);
        return;
    }
    WebKitUserContentFilterStore* filters = webkit_user_content_filter_store_new(s.folder.c_str());
    // The bytes are not copied, which works because kRules has static storage.
    GBytes* rules = g_bytes_new_static(kRules.data(), kRules.size());
    webkit_user_content_filter_store_save(
        filters, "preview", rules, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
                WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
            if (error) {
                g_printerr("tovra-preview: %s\n", error->message);
                g_error_free(error);
            }
            // Drops the reference from webkit_user_content_filter_store_new, held until the save
            // had finished.
            g_object_unref(source);
            reinterpret_cast<void (*)(WebKitUserContentFilter*)>(data)(filter);
        },
        reinterpret_cast<gpointer>(+finish));
    g_bytes_unref(rules);
}

gboolean decidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // FALSE leaves the response to WebKit's default handling; the rules here concern navigations
    // and new windows.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && g_object_get_data(G_OBJECT(view), kAllowNext)) {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri && std::string_view(uri) == "about:blank") {
            // Clearing the mark makes the permission good for one navigation: a second about:blank
            // is ignored until loadLockedPage sets it again.
            g_object_set_data(G_OBJECT(view), kAllowNext, nullptr);
            webkit_policy_decision_use(decision);
            return TRUE;
        }
    }
    // Links, redirects, forms, new windows: the previewed file goes nowhere.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace

void prepareWebViews() { ephemeralSession(); }

void makeLockedView(bool script, std::function<void(WebKitWebView*)> ready) {
    withFilter([script, ready = std::move(ready)](WebKitUserContentFilter* filter) {
        if (!filter) {
            ready(nullptr);
            return;
        }
        WebKitSettings* settings = webkit_settings_new();
        webkit_settings_set_enable_javascript(settings, script);
        webkit_settings_set_enable_javascript_markup(settings, script);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        webkit_user_content_manager_add_filter(content, filter);
        // The session and the content manager are given at construction because WebKit does not
        // let them be replaced later.
        auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", ephemeralSession(),
                                                  "settings", settings, "user-content-manager", content, nullptr));
        g_object_unref(settings);
        g_object_unref(content);
        // A new widget's reference is floating; sinking it makes it the owned reference that ready
        // receives.
        g_object_ref_sink(view);
        // Connected before the view is handed over, so that its first load already passes through
        // decidePolicy.
        g_signal_connect(view, "decide-policy", G_CALLBACK(decidePolicy), nullptr);
        ready(view);
    });
}

void loadLockedPage(WebKitWebView* view, std::string_view html) {
    g_object_set_data(G_OBJECT(view), kAllowNext, GINT_TO_POINTER(1));
    const std::string text(html);
    // Without a base address WebKit loads the text as about:blank, the address decidePolicy looks
    // for.
    webkit_web_view_load_html(view, text.c_str(), nullptr);
}

}  // namespace tovra::preview
