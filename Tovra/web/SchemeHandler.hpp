// SchemeHandler.hpp - answers the "app:" URL scheme: the editor page's files from the web
// folder, and local images under the host "file".
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace tovra {

class SchemeHandler : public std::enable_shared_from_this<SchemeHandler> {
public:
    /// One complete answer: status 200 with a body, or 404 with nothing.
    struct Response {
        int status = 404;
        std::string contentType;  // empty for 404
        std::string body;
    };

    /// Serves editor files from `webRoot` (made absolute and normalised) and images up to
    /// `imageByteLimit` bytes.
    SchemeHandler(std::filesystem::path webRoot, std::uint64_t imageByteLimit);

    const std::filesystem::path& root() const noexcept { return root_; }

    /// What a view's editor page carries when it is served: JSON text, or empty for nothing,
    /// and the static first screen that stands in the editor's place until its script runs.
    struct Served {
        std::string json;
        std::string firstScreen;
    };
    using PageData = std::function<Served(WebKitWebView*)>;
    /// The id of the element that holds it in the page.
    static constexpr std::string_view kPageDataId = "attachment";

    /// The answer to one request URI of the scheme. Every refusal and read error is a 404.
    Response respond(std::string_view uri) const;
    /// As respond, with the page data for `view` in the editor page.
    Response respondTo(std::string_view uri, WebKitWebView* view) const;
    void setPageData(PageData pageData) { pageData_ = std::move(pageData); }
    /// `html` with `json` in a data block before its first script, every "<" of it escaped so
    /// that no text in it can end the block.
    static std::string withPageData(const std::string& html, std::string_view json);
    /// `html` with `firstScreen` inside its empty editor element.
    static std::string withFirstScreen(const std::string& html, std::string_view firstScreen);

    /// Makes this handler answer "app:" in `context` and registers the scheme there as secure
    /// and CORS-enabled. The context keeps the handler alive.
    void registerOn(WebKitWebContext* context);

    /// The content type of an editor file by its extension, compared case-sensitively.
    static std::string_view editorContentType(const std::filesystem::path& file);

    /// The policy every HTML page of the scheme is served with: scripts only from the page's
    /// own files (no inline script but the one allowed by its hash, no eval), workers only from
    /// them too (formulas and regular-expression searches run in workers), no connections, frames
    /// or plug-ins; inline styles (the editor inserts style elements); images from the scheme,
    /// data and https.
    static constexpr std::string_view kContentSecurityPolicy =
        "default-src 'none'; script-src 'self'; worker-src 'self'; style-src 'self' 'unsafe-inline'; "
        "img-src 'self' app: data: https:; font-src 'self' data:; connect-src 'none'; frame-src 'none'; "
        "object-src 'none'; base-uri 'none'; form-action 'none'";
    /// The policy with the inline script of `policySource` ("'sha256-…'") allowed as well.
    static std::string policyAllowing(std::string_view policySource);
    /// Allows, from now on, the inline script of `policySource` in the pages served.
    void allowInlineScript(std::string policySource) { policy_ = policyAllowing(policySource); }
    /// The policy the HTML pages are served with now.
    const std::string& contentSecurityPolicy() const noexcept { return policy_; }

private:
    Response editorFile(const std::string& path) const;
    Response imageFile(const std::string& path) const;

    std::filesystem::path root_;
    std::uint64_t imageByteLimit_;
    PageData pageData_;
    std::string policy_{kContentSecurityPolicy};
};

}  // namespace tovra
