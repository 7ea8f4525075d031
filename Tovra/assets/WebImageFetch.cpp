// WebImageFetch.cpp - every check of a download: the name and its addresses before the
// request (then pinned, so the transfer reaches what was checked), each address at the moment
// its socket would open, each redirect again, and the response and body as they arrive.
#include "assets/WebImageFetch.hpp"

#include <atomic>

#include "assets/AssetStore.hpp"
#include "assets/Assets.hpp"
#include "assets/ImageTypes.hpp"
#include "assets/LocalURL.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/ErrorKinds.hpp"
#include "platform/HttpTransfer.hpp"
#include "platform/MainQueue.hpp"
#include "shell/Localization.hpp"

namespace tovra {
namespace {

// Downloads an image by passing one shared Fetch between threads. begin runs on the checks_ queue,
// where it resolves and judges the host, then starts a transfer whose handlers collect the
// response. When the transfer is done, the Fetch either goes to finish, which posts the result to
// the main queue, or back to begin with the redirect's target. These steps follow one another,
// which is why Fetch needs no lock. Assets::fetch sits on top: it names the downloaded bytes and
// hands them to the store.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

/// The MIME type alone: no parameters, no spaces, lower case.
std::string bareType(std::string_view contentType) {
    // " Image/PNG ; q=1" becomes "image/png"; a header of blanks alone gives an empty type, which
    // counts as none sent.
    std::string_view type = contentType.substr(0, contentType.find(';'));
    const auto first = type.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    type = type.substr(first, type.find_last_not_of(" \t") - first + 1);
    return lowered(type);
}

AppError kindError(int code, const char* english) {
    return AppError{ErrorKinds::kDomain, code, Localization::title(english), {}, {}};
}

AppError notDownloaded() { return kindError(ErrorKinds::fileReadNoPermission, "Only images on the web are downloaded."); }
AppError notOnWeb() { return kindError(ErrorKinds::fileReadNoPermission, "This image isn’t on the web."); }
AppError notAnImage() { return kindError(ErrorKinds::fileReadCorruptFile, "That address doesn’t point to an image."); }
AppError tooLarge() { return kindError(ErrorKinds::fileReadTooLarge, "The image is too large."); }

// A missing type is let through; fetchedName then goes by the address's extension or falls back to
// "png".
bool acceptableType(const std::string& type) { return type.empty() || type.starts_with("image/"); }

}  // namespace

// Kept alive by the handlers and queued steps that capture it. begin resets data, type, status and
// redirecting for each hop, while hops, refusedAtConnect and failure last for the whole download.
struct WebImageFetcher::Fetch {
    WebImageFetcher::Done done;
    int hops = 0;
    std::string data;
    std::string type;
    long status = 0;
    bool redirecting = false;
    // Set on the transfer's thread by the socket check, read there at the end.
    bool refusedAtConnect = false;
    std::optional<AppError> failure;
};

WebImageFetcher::WebImageFetcher(const MainQueue& main, const AddressPolicy& policy, const Resolver& resolver,
                                 Limits limits)
    : main_(main), policy_(policy), resolver_(resolver), limits_(limits), transfer_(std::make_unique<HttpTransfer>()) {}

WebImageFetcher::~WebImageFetcher() {
    // Checks still queued see closing_ and stop; then the transfers go, while the queue that
    // their last callbacks may reach still stands.
    closing_ = true;
    checks_.sync();
    transfer_.reset();
}

// The suffixes include their dot, so "mylocalhost" is not taken for a local name. The comparison
// is exact, hence the need for a lower-case host.
bool WebImageFetcher::localName(std::string_view host) {
    return host.empty() || host == "localhost" || host.ends_with(".localhost") || host.ends_with(".local") ||
           host.ends_with(".internal");
}

// One refused address fails the whole host, since a connection could be made to any of them. A
// failed lookup is a refusal too.
bool WebImageFetcher::addressesAllowed(const std::string& host) const {
    const auto addresses = resolver_.resolve(host);
    if (!addresses) return false;
    for (const auto& address : *addresses)
        if (!policy_.allows(address.get())) return false;
    return true;
}

bool WebImageFetcher::allowed(std::string_view url) const {
    const auto parts = parseHttpUrl(url);
    return parts && !localName(parts->host) && addressesAllowed(parts->host);
}

void WebImageFetcher::fetch(std::string url, Done done) {
    auto state = std::make_shared<Fetch>();
    state->done = std::move(done);
    // Capturing this is sound because the destructor waits for the queue before the members go.
    checks_.async([this, state, url = std::move(url)]() mutable { begin(state, std::move(url), false); });
}

// Moves the callback out of the Fetch, so each download may finish only once.
void WebImageFetcher::finish(const std::shared_ptr<Fetch>& fetch, FetchedImage result) {
    main_.post([done = std::move(fetch->done), result = std::move(result)]() mutable { done(std::move(result)); });
}

// Judges one address and starts its transfer, for the first request and for each redirect alike;
// redirected only selects which error a refusal gives. It may block on the lookup, so it belongs
// on checks_ and not on the transfer's thread.
void WebImageFetcher::begin(const std::shared_ptr<Fetch>& fetch, std::string url, bool redirected) {
    if (closing_) return;
    const auto parts = parseHttpUrl(url);
    std::optional<std::vector<NetAddress>> addresses;
    // The scheme is tested here as well because a redirect's target has not been through the
    // caller's check. A local name fails before any lookup is made.
    bool passes = parts && (parts->scheme == "http" || parts->scheme == "https") && !localName(parts->host);
    if (passes) {
        addresses = resolver_.resolve(parts->host);
        passes = addresses.has_value();
        for (const auto& address : addresses.value_or(std::vector<NetAddress>{}))
            passes = passes && policy_.allows(address.get());
    }
    if (!passes) {
        if (!redirected) return finish(fetch, {{}, {}, notDownloaded()});
        // The redirect is not followed: its own response is the last one and meets the
        // response checks, whose refusal then speaks instead.
        FetchedImage result{{}, {}, notOnWeb()};
        // The type is still that of the redirecting response, as it is cleared only further down:
        // text/html gives "doesn't point to an image", while image/png or no type keeps "isn't on
        // the web".
        if (!acceptableType(fetch->type)) result.error = notAnImage();
        return finish(fetch, std::move(result));
    }

    HttpRequest request;
    request.url = url;
    // A numeric host needs no lookup, so there is nothing to pin.
    if (!NetAddress::parse(parts->host)) {
        // The transfer connects to the addresses just checked, never to a second lookup's.
        std::string entry = parts->host + ":" + std::to_string(parts->port) + ":";
        // Builds "host:443:A,[B]" for an IPv4 address A and an IPv6 address B. The brackets keep
        // the colons of B apart from those that separate the fields.
        for (std::size_t i = 0; i < addresses->size(); ++i) {
            const auto text = (*addresses)[i].text();
            if (i) entry += ",";
            entry += (*addresses)[i].storage.ss_family == AF_INET6 ? "[" + text + "]" : text;
        }
        request.resolve.push_back(std::move(entry));
    }
    // The refusal is recorded so that onDone can report it as such instead of passing on the
    // transfer's own connection error. The policy is held by reference and has to outlive the
    // transfer.
    request.allowConnect = [fetch, &policy = policy_](const sockaddr* address) {
        if (policy.allows(address)) return true;
        fetch->refusedAtConnect = true;
        return false;
    };
    request.connectTimeout = limits_.connectTimeout;
    request.idleLimit = limits_.idleLimit;
    request.totalLimit = limits_.totalLimit;

    // Must come after the refusal above, which reads the previous type, and before the start, so
    // that no bytes of an earlier hop end up in the image.
    fetch->data.clear();
    fetch->type.clear();
    fetch->status = 0;
    fetch->redirecting = false;
    HttpHandler handler;
    handler.onHead = [fetch, max = limits_.maxBytes](const HttpHead& head) {
        fetch->status = head.status;
        fetch->type = bareType(head.contentType);
        // A 3xx without a location is not a redirect here; it goes on and fails the status test in
        // onDone.
        if (head.status >= 300 && head.status < 400 && !head.location.empty()) {
            // Judged once its target is checked; its body is of no use.
            fetch->redirecting = true;
            return false;
        }
        // Refuses by the header alone, before any body is collected. A declared length equal to
        // the limit still passes.
        if (head.status >= 400 || !acceptableType(fetch->type) ||
            (head.contentLength && std::uint64_t(*head.contentLength) > max)) {
            fetch->failure = notAnImage();
            return false;
        }
        return true;
    };
    // Counts what really arrives, because the length may be missing or wrong. The buffer exceeds
    // the limit by at most the last chunk.
    handler.onData = [fetch, max = limits_.maxBytes](std::string_view chunk) {
        fetch->data.append(chunk);
        if (fetch->data.size() > max) {
            fetch->failure = tooLarge();
            return false;
        }
        return true;
    };
    // The order of the tests decides what is reported: a refused address first, then a redirect,
    // then a failure set by a handler, and the transfer's own error after those. A handler that
    // returns false stops the transfer on purpose, so its recorded reason has to outrank any error
    // that results.
    handler.onDone = [this, fetch, url](HttpOutcome outcome) {
        const auto reached = NetAddress::parse(outcome.connectedAddress);
        if (fetch->refusedAtConnect || (reached && !policy_.allows(reached->get()))) fetch->failure = notDownloaded();
        if (fetch->redirecting && !fetch->failure) {
            // With a limit of 16 the sixteenth redirect is followed; the seventeenth raises hops
            // to 17 and ends the download.
            if (++fetch->hops > limits_.maxRedirects)
                return finish(fetch, {{}, {}, kindError(ErrorKinds::fileReadNoPermission, "There were too many redirects.")});
            checks_.async([this, fetch, next = outcome.redirect] { begin(fetch, next, true); });
            return;
        }
        if (fetch->failure) return finish(fetch, {{}, {}, std::move(fetch->failure)});
        if (!outcome.error.empty())
            return finish(fetch, {{}, {}, AppError{"curl", 0, outcome.error, {}, {}}});
        // Only a complete, non-empty answer of success is an image: a 204 or a 304 is none.
        if (fetch->status < 200 || fetch->status >= 300 || fetch->data.empty())
            return finish(fetch, {{}, {}, notAnImage()});
        finish(fetch, {std::move(fetch->data), std::move(fetch->type), std::nullopt});
    };
    transfer_->start(std::move(request), std::move(handler));
}

namespace Assets {

// With the type image/jpeg, "/a/Photo.JPG" keeps its name, since "jpg" and the type both lead to
// "jpeg". With image/png it becomes "Photo.png".
std::string fetchedName(std::string_view url, std::string_view type) {
    std::string path;
    if (const auto parts = parseHttpUrl(url)) path = parts->path;
    while (!path.empty() && path.back() == '/') path.pop_back();
    const std::string last = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    // Decoded only after the cut at the last slash, so an escaped "%2F" does not move the cut;
    // fileName receives the decoded text. An invalid escape leaves the component as written.
    std::string name = percentDecoded(last).value_or(last);
    if (name.empty()) name = "image";

    const auto dot = name.rfind('.');
    // A dot in first place starts a name, not an extension: ".png" served as image/png becomes
    // ".png.png".
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string extension = hasExtension ? lowered(name.substr(dot + 1)) : std::string();
    const std::string mime = bareType(type);
    const auto typeExtension = ImageTypes::preferredExtension(mime);
    static constexpr std::string_view kept[] = {"png", "jpg", "jpeg", "gif", "webp", "svg",
                                                "bmp", "tif", "tiff", "heic", "avif"};
    bool keep = false;
    for (const auto candidate : kept) keep = keep || extension == candidate;
    if (keep && typeExtension) {
        // The name's type and the served type must agree.
        const auto byName = ImageTypes::byExtension(extension);
        // Compares preferred extensions rather than MIME types, so aliases agree: "bmp" matches
        // image/x-ms-bmp although its first row says image/bmp.
        keep = byName && ImageTypes::preferredExtension(byName->mimeType) == typeExtension;
    } else if (keep && !mime.empty()) {
        keep = false;  // a type we do not know: its name's extension is no guide
    }
    // "photo.php" served as image/webp becomes "photo.webp", and "photo" without a type becomes
    // "photo.png".
    if (!keep) name = (hasExtension ? name.substr(0, dot) : name) + "." + std::string(typeExtension.value_or("png"));
    return fileName(name, mime);
}

void fetch(WebImageFetcher& fetcher, AssetStore& store, std::string_view address,
           const std::shared_ptr<MarkdownDocument>& document, std::function<void(FetchReply)> reply) {
    const auto parts = parseHttpUrl(address);
    if (!parts || (parts->scheme != "http" && parts->scheme != "https")) {
        // Never inside the call that asked.
        fetcher.mainQueue().post([reply = std::move(reply)] { reply({{}, {}, notDownloaded(), false}); });
        return;
    }
    // The document is held weakly, so a slow download does not keep it alive. The store is
    // captured by reference and has to outlive the download.
    fetcher.fetch(std::string(address), [&store, weak = std::weak_ptr(document), url = std::string(address),
                                         reply = std::move(reply)](FetchedImage image) {
        if (!image.ok()) return reply({{}, {}, std::move(image.error), false});
        const auto document = weak.lock();
        // The window that asked is gone; nobody reads the answer.
        if (!document) return reply({{}, {}, notDownloaded(), false});
        // Sharing the buffer lets the supplier be copied without duplicating the image. The
        // supplier moves the bytes out, so it delivers them only once.
        auto bytes = std::make_shared<std::string>(std::move(image.bytes));
        store.store([bytes] { return SuppliedBytes{std::move(*bytes), std::nullopt}; }, fetchedName(url, image.type),
                    document, [reply](StoredFile stored) {
                        // The last field is true only here: the download succeeded but storing it
                        // failed.
                        if (!stored.ok()) return reply({{}, {}, std::move(stored.error), true});
                        reply({std::move(stored.reference), std::move(stored.file), std::nullopt, false});
                    });
    });
}

}  // namespace Assets
}  // namespace tovra
