// WebImageFetch.hpp - downloads one image from the public web, refusing anything else: local
// names and addresses (before the request, at every connection and every redirect), error
// statuses, other content and bodies over the size limit.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/AddressPolicy.hpp"
#include "platform/AppError.hpp"
#include "platform/SerialQueue.hpp"

namespace tovra {

class AssetStore;
class HttpTransfer;
class MainQueue;
class MarkdownDocument;

/// The outcome of one download.
struct FetchedImage {
    std::string bytes;
    /// The MIME type without parameters, in lower case; empty when the server sent none.
    std::string type;
    std::optional<AppError> error;

    bool ok() const noexcept { return !error.has_value(); }
};

/// The limits of one download; the defaults are the application's.
struct WebImageLimits {
    /// The largest image, inclusive: 50 MiB.
    std::uint64_t maxBytes = 52428800;
    std::chrono::milliseconds connectTimeout{30000};
    /// A transfer that moves nothing for this long fails.
    std::chrono::milliseconds idleLimit{60000};
    std::chrono::milliseconds totalLimit{std::chrono::minutes(10)};
    int maxRedirects = 16;
};

/// One per process. Name checks and lookups run on a queue of its own, so a slow resolver
/// never holds up the transfers; transfers overlap on one worker thread.
class WebImageFetcher {
public:
    using Limits = WebImageLimits;
    using Done = std::function<void(FetchedImage)>;

    /// Results come back through `main`. The policy and the resolver must outlive the fetcher.
    explicit WebImageFetcher(const MainQueue& main, const AddressPolicy& policy = AddressPolicy::publicWeb(),
                             const Resolver& resolver = Resolver::system(), Limits limits = {});
    /// Downloads still under way are dropped: their `done` never runs.
    ~WebImageFetcher();
    WebImageFetcher(const WebImageFetcher&) = delete;
    WebImageFetcher& operator=(const WebImageFetcher&) = delete;

    /// Downloads `url` (the caller has checked that it is http or https) and returns at once;
    /// `done` runs once, on the main thread. Any thread.
    void fetch(std::string url, Done done);

    /// The host check of one address: a host that is not a local name and whose addresses all
    /// pass the policy. May block on the lookup.
    bool allowed(std::string_view url) const;
    /// True when `host` (lower case, a name or a numeric address) resolves and every address
    /// it gives passes the policy. May block.
    bool addressesAllowed(const std::string& host) const;
    /// True for names of this machine or the local network, refused before any lookup:
    /// "localhost" and names ending in ".localhost", ".local" or ".internal".
    static bool localName(std::string_view lowercaseHost);

    const MainQueue& mainQueue() const noexcept { return main_; }

private:
    struct Fetch;
    void begin(const std::shared_ptr<Fetch>& fetch, std::string url, bool redirected);
    void finish(const std::shared_ptr<Fetch>& fetch, FetchedImage result);

    const MainQueue& main_;
    const AddressPolicy& policy_;
    const Resolver& resolver_;
    Limits limits_;
    std::unique_ptr<HttpTransfer> transfer_;
    std::atomic<bool> closing_ = false;
    SerialQueue checks_;
};

namespace Assets {

/// The answer to a request to download an image for a document.
struct FetchReply {
    /// The link destination by which the document refers to the stored file.
    std::string src;
    std::filesystem::path path;
    std::optional<AppError> error;
    /// True when the download succeeded and writing the file failed: the caller presents
    /// that error on the document.
    bool writeFailed = false;

    bool ok() const noexcept { return !error.has_value(); }
};

/// The file name for an image downloaded from `url` with the MIME type `type`: the address's
/// last path component, its image extension kept when it agrees with the type, else the type's
/// extension ("png" when the type has none), made safe by fileName().
std::string fetchedName(std::string_view url, std::string_view type);

/// Downloads the image at `address` and stores it in the images folder of `document`; `reply`
/// runs once on the main thread. An address that is not http or https fails at once, without
/// any traffic. Main thread.
void fetch(WebImageFetcher& fetcher, AssetStore& store, std::string_view address,
           const std::shared_ptr<MarkdownDocument>& document, std::function<void(FetchReply)> reply);

}  // namespace Assets
}  // namespace tovra
