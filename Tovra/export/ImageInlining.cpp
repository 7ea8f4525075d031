// ImageInlining.cpp
#include "export/ImageInlining.hpp"

#include <glib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "TovraCore/Functions.hpp"
#include "assets/ImageTypes.hpp"
#include "assets/LocalURL.hpp"
#include "assets/WebImageFetch.hpp"
#include "document/Regex.hpp"
#include "platform/ReadFile.hpp"
#include "platform/Scheduler.hpp"

namespace fs = std::filesystem;

namespace tovra::ImageInlining {

namespace {

// The form in which the editor page writes images; other forms of the tag are left alone.
const Regex& localPattern() {
    // Group 1 is the address without its quotes. The source must be the first attribute, in double
    // quotes, after a single space.
    static const Regex pattern(R"re(<img src="([^"]*)")re");
    return pattern;
}

const Regex& webPattern() {
    // Takes either kind of quote, any letter case and other attributes before the source. Group 1
    // is the quote, which the end must repeat, so the address is group 2.
    static const Regex pattern(R"re((?i)<img\b[^>]*?\bsrc=(["'])(https?://[^"'>]*)\1)re");
    return pattern;
}

std::string unescapedAmpersands(std::string text) {
    // The search goes on after the ampersand just written, so text that was escaped twice loses
    // one level only.
    for (auto at = text.find("&amp;"); at != std::string::npos; at = text.find("&amp;", at + 1))
        text.replace(at, 5, "&");
    return text;
}

bool startsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// Whether the bytes can be an image of that type: a text file named "photo.png" is no picture.
// Types without a known signature pass.
bool looksLike(std::string_view mimeType, std::string_view bytes) {
    using namespace std::string_view_literals;
    if (mimeType == "image/png" || mimeType == "image/apng") return startsWith(bytes, "\x89PNG\r\n\x1a\n"sv);
    if (mimeType == "image/jpeg") return startsWith(bytes, "\xFF\xD8\xFF"sv);
    if (mimeType == "image/gif") return startsWith(bytes, "GIF87a"sv) || startsWith(bytes, "GIF89a"sv);
    if (mimeType == "image/webp") return startsWith(bytes, "RIFF"sv) && bytes.substr(8, 4) == "WEBP"sv;
    if (mimeType == "image/bmp" || mimeType == "image/x-ms-bmp") return startsWith(bytes, "BM"sv);
    // These signatures contain a zero byte. The sv suffix keeps it, where a plain C string would
    // end there.
    if (mimeType == "image/tiff") return startsWith(bytes, "II*\0"sv) || startsWith(bytes, "MM\0*"sv);
    // An SVG has no fixed first bytes, as a declaration or comments may come before its root
    // element. One that starts beyond the first 4096 bytes is not recognized.
    if (mimeType == "image/svg+xml") return bytes.substr(0, 4096).find("<svg") != std::string_view::npos;
    if (mimeType == "image/heic" || mimeType == "image/heif" || mimeType == "image/avif")
        return bytes.substr(4, 4) == "ftyp"sv;
    return true;
}

// The state of one run, shared by the deadline timer and the download callbacks. Whichever comes
// first, the last answer or the deadline, ends the run through finish(), and later calls return at
// once. The keys of `inlined` are addresses as written in the HTML, still escaped.
struct WebRun {
    std::string html;
    std::vector<std::vector<std::optional<Regex::Range>>> matches;
    std::map<std::string, std::string> inlined;
    std::size_t outstanding = 0;
    bool finished = false;
    std::function<void(std::string)> done;
    TimerHandle deadline;

    void finish() {
        if (finished) return;
        finished = true;
        deadline.cancel();
        // Goes from the last match to the first: a data address differs in length from what it
        // replaces, which shifts the text after it but leaves earlier ranges right.
        for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
            const auto& range = (*match)[2];
            if (!range) continue;
            const auto found = inlined.find(html.substr(range->first, range->second));
            if (found != inlined.end()) html.replace(range->first, range->second, found->second);
        }
        // Moved out first, so a download that answers late and still holds this run does not keep
        // the callback's captures alive.
        auto report = std::move(done);
        report(std::move(html));
    }
};

}  // namespace

// The bytes "abc" as image/png give "data:image/png;base64,YWJj". GLib allocates the encoded text,
// which is copied into the string before it is freed.
std::string dataAddress(std::string_view mimeType, std::string_view bytes) {
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string address = "data:" + std::string(mimeType) + ";base64," + encoded;
    g_free(encoded);
    return address;
}

// Without a file both folders stay empty, even if the head names a root, because the root is
// worked out from the file's path.
Folders foldersOf(const std::optional<fs::path>& file, std::string_view head) {
    Folders folders;
    if (!file) return folders;
    folders.base = file->parent_path();
    const auto values = TovraCore::frontMatterValues(head);
    if (const auto root = values.find(std::string(Assets::kRootKey)); root != values.end())
        folders.root = Assets::imageRoot(root->second, *file);
    return folders;
}

std::string inlineLocalImages(std::string_view html, const Folders& folders, std::uint64_t maxBytes) {
    std::string out(html);
    // The ranges refer to `html`, which stays unchanged, while the replacements go into `out`,
    // again from the last to the first. An image used twice is read and embedded twice.
    const auto matches = localPattern().captures(html);
    for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
        const auto& range = (*match)[1];
        if (!range) continue;
        const auto address = unescapedAmpersands(std::string(html.substr(range->first, range->second)));
        const auto file = Assets::localURL(address, folders.base, folders.root);
        if (!file) continue;
        auto extension = file->extension().string();
        // The path gives the extension with its dot, which the type lookups do not get:
        // "photo.PNG" becomes "PNG".
        if (!extension.empty()) extension.erase(0, 1);
        const auto type = ImageTypes::byExtension(extension);
        if (!type || !ImageTypes::isImageExtension(extension)) continue;
        ReadOptions options;
        options.limit = maxBytes;
        const auto bytes = readFile(*file, options);
        if (!bytes || !looksLike(type->mimeType, *bytes)) continue;
        out.replace(range->first, range->second, dataAddress(type->mimeType, *bytes));
    }
    return out;
}

void inlineWebImages(std::string html, const Fetch& fetch, Scheduler& scheduler, std::function<void(std::string)> done,
                     std::chrono::milliseconds deadline) {
    auto run = std::make_shared<WebRun>();
    run->matches = webPattern().captures(html);
    std::vector<std::string> addresses;
    for (const auto& match : run->matches) {
        const auto& range = match[2];
        if (!range) continue;
        auto address = html.substr(range->first, range->second);
        // Each distinct address is kept once, in order of appearance, so an image used five times
        // is one download.
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(std::move(address));
    }
    // Moved only now, as the loop above still reads the text. The matches are offsets and stay
    // valid for the moved string.
    run->html = std::move(html);
    run->done = std::move(done);
    if (addresses.empty()) return run->finish();
    // The full count is set before the first fetch, so one that answers at once cannot bring it to
    // zero while others have not started.
    run->outstanding = addresses.size();
    run->deadline = scheduler.after(deadline, [run] { run->finish(); });
    for (const auto& address : addresses) {
        const auto url = unescapedAmpersands(address);
        // An address that is no valid URI counts as answered and stays as it is in the HTML.
        if (!g_uri_is_valid(url.c_str(), G_URI_FLAGS_NONE, nullptr)) {
            --run->outstanding;
            continue;
        }
        // Captures the address as written, not the unescaped URL, because finish() looks it up by
        // the text found in the HTML.
        fetch(url, [run, address](FetchedImage image) {
            if (image.ok() && image.type.starts_with("image/"))
                run->inlined[address] = dataAddress(image.type, image.bytes);
            if (--run->outstanding == 0) run->finish();
        });
    }
    // Ends the run when no callback is left to do it, for instance when the last address was
    // invalid. If a callback has already ended it, this does nothing.
    if (run->outstanding == 0) run->finish();
}

}  // namespace tovra::ImageInlining
