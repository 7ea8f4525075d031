// ExportDestination.cpp
#include "export/ExportDestination.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "export/PopplerLibrary.hpp"
#include "platform/CHandle.hpp"
#include "platform/ReadFile.hpp"
#include "storage/AtomicFile.hpp"

namespace fs = std::filesystem;

namespace tovra::ExportDestination {

namespace {

constexpr std::size_t kSniffBytes = 4096;
// Searched for byte for byte. If the element written into exports changes, HTML files exported
// before are no longer recognized and the save panel asks before replacing them.
constexpr std::string_view kGenerator = R"(<meta name="generator" content="Tovra">)";
constexpr const char* kCreator = "Tovra";

using Chars = CHandle<char, g_free>;
using Document = CHandle<PopplerDocument, g_object_unref>;

// Works on the text of the path alone, without touching the disk. "/notes/x/../out/" becomes
// "/notes/out/" and then "/notes/out", so a trailing slash makes no difference in a comparison;
// "/" stays as it is.
fs::path standardized(const fs::path& path) {
    fs::path normal = path.lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool pdfByUs(const fs::path& file) {
    GError* error = nullptr;
    // g_filename_to_uri accepts absolute paths only.
    Chars uri(g_filename_to_uri(fs::absolute(file).c_str(), nullptr, &error));
    if (!uri) {
        g_clear_error(&error);
        return false;
    }
    Document document(poppler().document_new_from_file(uri.get(), nullptr, &error));
    g_clear_error(&error);
    // A PDF that can't be opened, for example a damaged or password-protected one, counts as not
    // ours, so it is not replaced.
    if (!document) return false;
    Chars creator(poppler().document_get_creator(document.get()));
    return creator && std::string_view(creator.get()) == kCreator;
}

}  // namespace

bool sameFile(const fs::path& target, const fs::path& source) {
    if (standardized(target) == standardized(source)) return true;
    std::error_code error;
    const auto a = AtomicFile::resolveLinks(fs::absolute(target, error), error);
    std::error_code other;
    const auto b = AtomicFile::resolveLinks(fs::absolute(source, other), other);
    if (!error && !other && standardized(a) == standardized(b)) return true;
    // Catches hard links, whose paths differ even after links are resolved. A target that doesn't
    // exist yet fails stat and so is not the source.
    struct stat x {}, y {};
    return ::stat(target.c_str(), &x) == 0 && ::stat(source.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

bool isTovraExport(const fs::path& file) {
    const auto extension = lower(file.extension().string());
    if (extension == ".docx" || extension == ".rtf" || extension == ".rtfd") return false;
    if (extension == ".pdf") return pdfByUs(file);
    ReadOptions options;
    options.limit = kSniffBytes;
    options.prefix = true;
    const auto head = readFile(file, options);
    return head && head->find(kGenerator) != std::string::npos;
}

std::optional<fs::path> automaticTarget(const DestinationQuery& query) {
    std::optional<std::string> destination;
    // A profile without a "destination" key falls back to the default setting. A key that is
    // present wins even when its value is unknown or empty, and then the panel asks.
    if (query.profile && !query.profile->empty()) {
        if (const auto found = query.profile->find("destination"); found != query.profile->end())
            destination = found->second;
    }
    if (!destination) destination = query.defaultDestination;
    fs::path folder;
    bool mayReplace = false;
    if (*destination == "folder") {
        if (!query.profile) return std::nullopt;
        const auto found = query.profile->find("folder");
        if (found == query.profile->end() || found->second.empty()) return std::nullopt;
        folder = fs::path(found->second);
    } else if (*destination == "beside") {
        if (!query.source) return std::nullopt;
        folder = query.source->parent_path();
        mayReplace = true;
    } else {
        return std::nullopt;
    }
    const auto ext = query.format.ext();
    // The extension is appended, not replaced, so the name "v1.2" with "pdf" gives "v1.2.pdf".
    const fs::path target = folder / (query.name + (ext.empty() ? "" : "." + ext));
    // In a shared folder two documents may export under the same name. Replacing is allowed only
    // when the last export was of this document to this very path; otherwise an existing file
    // sends the user to the panel.
    if (*destination == "folder")
        mayReplace = query.last && query.docId && query.last->doc == *query.docId &&
                     standardized(query.last->url) == standardized(target);

    std::error_code error;
    if (!fs::is_directory(folder, error)) return std::nullopt;
    // Exporting "page.html" as HTML beside itself would give the document's own path.
    if (query.source && sameFile(target, *query.source)) return std::nullopt;
    // The link itself is examined, so a dangling link counts as an existing file and is not
    // written through unasked.
    const auto status = fs::symlink_status(target, error);
    if (fs::exists(status) && (!mayReplace || !isTovraExport(target))) return std::nullopt;
    return target;
}

}  // namespace tovra::ExportDestination
