// ImagePreview.cpp - image previews and the image files near a document.
#include "images/ImagePreview.hpp"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "assets/ImageFile.hpp"
#include "assets/ImageTypes.hpp"
#include "assets/WebImageFetch.hpp"
#include "editor/PreviewControl.hpp"
#include "platform/ScratchFolder.hpp"
#include "TovraCore/Functions.hpp"

namespace fs = std::filesystem;

namespace tovra::ImagePreview {

namespace {

// Shows one image in the preview panel and lists the image files around a folder. A preview takes
// a ticket, shows a local file directly, or fetches a web image, writes it to the scratch folder
// and shows it if the ticket is still the latest. The listing is separate: a bounded recursive
// walk followed by a sort, sharing no state with previews.
bool isWeb(const std::string& address) {
    std::string lower = address.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.starts_with("http://") || lower.starts_with("https://");
}

// Writes `bytes` into a new private file of the scratch folder; its path, or none.
std::optional<fs::path> writeCopy(const ScratchFolder& scratch, const std::string& bytes, std::string_view extension) {
    // The random part keeps names apart when the same image is previewed twice. GLib allocates the
    // string, hence the g_free once it is copied.
    gchar* uuid = g_uuid_string_random();
    const std::string name = std::string(PreviewControl::kCopyPrefix) + uuid + "." + std::string(extension);
    g_free(uuid);
    auto fd = scratch.create(name);
    if (!fd) return std::nullopt;
    std::size_t written = 0;
    // write() may take only part of the bytes or be interrupted by a signal, so the loop goes on
    // from what was written. Any other failure removes the partial file.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            scratch.remove(name);
            return std::nullopt;
        }
        written += static_cast<std::size_t>(n);
    }
    return scratch.path() / name;
}

}  // namespace

void preview(MarkdownDocument& document, const std::string& src, Env env) {
    // Taken before anything else, so even a local or unusable reference outdates a download still
    // under way.
    const std::uint64_t ticket = env.ask();
    if (const auto file = Assets::imageFile(document, src); file && Assets::isImageFile(*file)) return env.show(*file);
    const auto address = TovraCore::decodeMarkdownDestination(src, false).path;
    if (!isWeb(address) || !env.fetcher || !env.scratch) return;
    // The callback owns copies of `env` and the ticket, which keeps the scratch folder alive until
    // the fetch answers.
    env.fetcher->fetch(address, [env, ticket](FetchedImage image) {
        if (!image.ok() || !ImageTypes::isImageType(image.type)) return;
        const auto extension = ImageTypes::preferredExtension(image.type).value_or("png");
        const auto copy = writeCopy(*env.scratch, image.bytes, extension);
        if (!copy) return;
        // If this request got ticket 4 and another came since, the count is 5 and the copy is
        // removed. A window that is gone gives no count, with the same result.
        const auto asked = env.asked();
        if (asked && *asked == ticket) return env.show(*copy);
        env.scratch->remove(copy->filename().string());
    });
}

std::vector<fs::path> nearbyImages(const fs::path& folder, const Limits& limits) {
    std::vector<fs::path> found;
    std::size_t visited = 0;
    // Returns false once a limit is reached, and each caller passes that up, which ends the whole
    // walk rather than one folder.
    const std::function<bool(const fs::path&, int)> walk = [&](const fs::path& dir, int level) {
        std::error_code error;
        std::vector<fs::directory_entry> entries;
        // A folder that can't be read, or fails midway, yields the entries gathered so far instead
        // of an exception.
        for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
            entries.push_back(*it);
        // Directory order is unspecified; sorting first makes the choice of images repeatable when
        // a limit cuts the walk short.
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
        for (const auto& entry : entries) {
            if (visited >= limits.entries || found.size() >= limits.images) return false;
            const auto name = entry.path().filename().string();
            if (name.starts_with(".")) continue;
            ++visited;
            if (level > limits.depth) continue;
            std::error_code kind;
            // Linked folders are not entered, so a link back to a parent can't make the walk loop.
            if (entry.is_directory(kind) && !entry.is_symlink(kind)) {
                if (!walk(entry.path(), level + 1)) return false;
                continue;
            }
            auto extension = entry.path().extension().string();
            // extension() includes the dot, so ".png" becomes "png" for the lookup.
            if (!extension.empty()) extension.erase(0, 1);
            if (ImageTypes::isImageExtension(extension)) found.push_back(entry.path());
        }
        return true;
    };
    walk(folder, 1);
    // Counts path components: "/a/x.png" sorts before "/a/b/c.png", whatever the names.
    const auto depth = [](const fs::path& p) { return std::distance(p.begin(), p.end()); };
    std::stable_sort(found.begin(), found.end(), [&](const fs::path& a, const fs::path& b) {
        const auto da = depth(a), db = depth(b);
        return da != db ? da < db : a.string() < b.string();
    });
    return found;
}

}  // namespace tovra::ImagePreview
