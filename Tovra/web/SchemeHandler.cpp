// SchemeHandler.cpp - every answer is built whole before WebKit sees it; nothing is streamed.
#include "web/SchemeHandler.hpp"

#include <gio/gio.h>
#include <webkit/webkit.h>

#include <optional>

#include "platform/CHandle.hpp"
#include "platform/ReadFile.hpp"
#include "shell/LaunchTrace.hpp"
#include "web/WebLimits.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

using GCharPtr = CHandle<char, g_free>;

// Answers requests on the "app" scheme with files from disk. A request enters at startRequest,
// which has respondTo build the answer and finishRequest hand it to WebKit. The host decides the
// source: "file" means an image at an absolute path, and other hosts mean a file under the web
// root. The editor page alone also has its view's data and first screen put into its HTML. A
// refusal at any step is a default Response. The handler must be owned by a shared_ptr before
// registerOn, which shares that ownership with the web context.
struct ParsedUri {
    std::string host;  // empty when the URI has none
    std::string path;  // percent-escapes decoded
};

std::optional<ParsedUri> parse(std::string_view uri) {
    GError* error = nullptr;
    // The flag leaves the path's escapes alone, so the unescape below decodes them exactly once:
    // "%2541" becomes "%41", not "A".
    GUri* parsed = g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_ENCODED_PATH, &error);
    if (!parsed) {
        g_clear_error(&error);
        return std::nullopt;
    }
    ParsedUri out;
    if (const char* host = g_uri_get_host(parsed)) out.host = host;
    // A NUL or a broken escape in the path refuses the request.
    GCharPtr path(g_uri_unescape_string(g_uri_get_path(parsed), nullptr));
    g_uri_unref(parsed);
    if (!path) return std::nullopt;
    out.path = path.get();
    return out;
}

fs::path normalisedRoot(fs::path root) {
    // Made absolute and normal once, because editorFile compares paths as text against this root.
    root = fs::absolute(root).lexically_normal();
    // "/a/web/" normalises with an empty last element; the containment check wants "/a/web".
    if (!root.has_filename() && root.has_parent_path() && root != root.root_path()) root = root.parent_path();
    return root;
}

void finishRequest(WebKitURISchemeRequest* request, const SchemeHandler::Response& answer, const std::string& policy) {
    // g_bytes_new copies the body, so the stream does not depend on the answer, a temporary in
    // startRequest.
    GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    // The stream holds its own reference to the bytes, as the response later does to the stream,
    // so the local ones are dropped at once.
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (answer.status == 200) {
        // WebKit takes the MIME type from the content type, not from the header list.
        webkit_uri_scheme_response_set_content_type(response, answer.contentType.c_str());
        soup_message_headers_append(headers, "Content-Type", answer.contentType.c_str());
        soup_message_headers_append(headers, "Content-Length", std::to_string(answer.body.size()).c_str());
        // The policy goes with HTML answers only and hangs on this exact string, so a changed type
        // in editorContentType would drop the header.
        if (answer.contentType == "text/html") {
            soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
        }
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

void startRequest(WebKitURISchemeRequest* request, gpointer data) {
    // The data is the heap-held shared_ptr from registerOn. It serves each request, so it is only
    // borrowed here and freed by the destroy callback.
    const auto& handler = *static_cast<std::shared_ptr<SchemeHandler>*>(data);
    finishRequest(request,
                  handler->respondTo(webkit_uri_scheme_request_get_uri(request), webkit_uri_scheme_request_get_web_view(request)),
                  handler->contentSecurityPolicy());
}

}  // namespace

SchemeHandler::SchemeHandler(fs::path webRoot, std::uint64_t imageByteLimit)
    : root_(normalisedRoot(std::move(webRoot))), imageByteLimit_(imageByteLimit) {}

std::string SchemeHandler::policyAllowing(std::string_view policySource) {
    std::string policy(kContentSecurityPolicy);
    constexpr std::string_view scripts = "script-src 'self'";
    // The new source joins the existing directive: "script-src 'self'" becomes "script-src 'self'
    // 'sha256-…'". If the directive is not found, the policy comes back unchanged.
    if (const auto at = policy.find(scripts); at != std::string::npos)
        policy.insert(at + scripts.size(), " " + std::string(policySource));
    return policy;
}

std::string_view SchemeHandler::editorContentType(const fs::path& file) {
    // The comparison is case-sensitive, so "a.JS" gets the fallback type.
    const std::string extension = file.extension().string();
    if (extension == ".html") return "text/html";
    if (extension == ".js") return "text/javascript";
    if (extension == ".css") return "text/css";
    if (extension == ".json" || extension == ".map") return "application/json";
    if (extension == ".svg") return "image/svg+xml";
    if (extension == ".woff2") return "font/woff2";
    return "application/octet-stream";
}

SchemeHandler::Response SchemeHandler::respond(std::string_view uri) const {
    const auto parsed = parse(uri);
    LaunchTrace::mark("scheme: " + (parsed ? parsed->host + parsed->path : std::string()));
    if (!parsed) return {};
    return parsed->host == "file" ? imageFile(parsed->path) : editorFile(parsed->path);
}

SchemeHandler::Response SchemeHandler::respondTo(std::string_view uri, WebKitWebView* view) const {
    auto answer = respond(uri);
    // The URI must equal the editor page's exactly; one with a query added gets the plain file.
    if (answer.status != 200 || uri != kEditorPageUri || !pageData_) return answer;
    const auto served = pageData_(view);
    if (!served.json.empty()) answer.body = withPageData(answer.body, served.json);
    // Runs on the HTML that already holds the data. Every "<" in that data is escaped, so the
    // search for the editor's div cannot match inside it.
    if (!served.firstScreen.empty()) answer.body = withFirstScreen(answer.body, served.firstScreen);
    return answer;
}

std::string SchemeHandler::withFirstScreen(const std::string& html, std::string_view firstScreen) {
    constexpr std::string_view empty = "<div id=\"editor\"></div>";
    const auto at = html.find(empty);
    if (at == std::string::npos) return html;
    // Steps back over the closing tag to land between the two tags: the text is 23 characters and
    // "</div>" is 6, so the insertion point is at + 17. HTML without this exact empty div is
    // returned as it is.
    const auto inside = at + empty.size() - std::string_view("</div>").size();
    return html.substr(0, inside) + std::string(firstScreen) + html.substr(inside);
}

std::string SchemeHandler::withPageData(const std::string& html, std::string_view json) {
    std::string block = "<script type=\"application/json\" id=\"" + std::string(kPageDataId) + "\">";
    block.reserve(block.size() + json.size() + 16);
    // Outside its strings JSON has no "<"; inside one, the escape reads back the same.
    for (const char c : json) {
        if (c == '<')
            block += "\\u003c";
        else
            block += c;
    }
    block += "</script>\n";
    // Placed ahead of the first script so that the data is in the document before that script
    // runs. Without a script it goes before the body's end, or failing that at the end of the
    // text.
    auto at = html.find("<script");
    if (at == std::string::npos) at = html.find("</body>");
    if (at == std::string::npos) at = html.size();
    return html.substr(0, at) + block + html.substr(at);
}

SchemeHandler::Response SchemeHandler::editorFile(const std::string& path) const {
    // "/" stands for the index page. An empty path leaves just the root with a slash, which the
    // size check below refuses.
    const std::string relative = path == "/" ? "index.html" : path.empty() ? std::string() : path.substr(1);
    // Appended as text, not with operator/, so that a leading "/" cannot replace the root.
    const fs::path file = fs::path(root_.string() + "/" + relative).lexically_normal();
    const std::string inside = root_.string() + "/";
    // The check runs after ".." has been resolved, and the trailing slash matters: with root
    // "/a/web", the path "/../web2/x" becomes "/a/web2/x", which begins with "/a/web" but not with
    // "/a/web/".
    if (file.string().compare(0, inside.size(), inside) != 0 || file.string().size() == inside.size()) return {};
    auto data = readFile(file);
    if (!data) return {};
    return {200, std::string(editorContentType(file)), std::move(*data)};
}

SchemeHandler::Response SchemeHandler::imageFile(const std::string& path) const {
    const fs::path file = fs::path(path).lexically_normal();
    // A path that ends in a slash has no file name and is refused along with relative ones.
    if (!file.is_absolute() || !file.has_filename()) return {};
    // The type comes from the name alone, as the page's reference names it.
    GCharPtr type(g_content_type_guess(file.filename().c_str(), nullptr, 0, nullptr));
    GCharPtr mime(type ? g_content_type_get_mime_type(type.get()) : nullptr);
    // Decided before the file is opened, so a name that does not map to an image type costs no
    // read.
    if (!mime || std::string_view(mime.get()).substr(0, 6) != "image/") return {};
    auto data = readFile(file, {.limit = static_cast<std::size_t>(imageByteLimit_)});
    if (!data) return {};
    return {200, mime.get(), std::move(*data)};
}

void SchemeHandler::registerOn(WebKitWebContext* context) {
    // The context gets a shared_ptr of its own on the heap, which keeps the handler alive until
    // WebKit runs the destroy callback.
    webkit_web_context_register_uri_scheme(
        context, "app", startRequest, new std::shared_ptr<SchemeHandler>(shared_from_this()),
        [](gpointer data) { delete static_cast<std::shared_ptr<SchemeHandler>*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
}

}  // namespace tovra
