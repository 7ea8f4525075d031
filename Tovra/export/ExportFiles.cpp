// ExportFiles.cpp
#include "export/ExportFiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <glib.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"
#include "platform/Base64.hpp"
#include "platform/UniqueFd.hpp"
#include "platform/WriteAll.hpp"
#include "shell/Localization.hpp"
#include "storage/AtomicFile.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace fs = std::filesystem;

namespace tovra::ExportFiles {

namespace {

// Turns export results into files and errors. Single files go through AtomicFile. A rich-text
// package takes two steps: packageEntries decodes the page's JSON reply into named byte strings,
// and writePackage puts those into a hidden folder that one rename brings to the target. The entry
// names must be unique by the time writePackage sees them, and packageEntries sees to that.
// Failures come back as an AppError value that names the target, not the temporary folder.
constexpr const char* kMainText = "TXT.rtf";

// Front matter longer than this is not read for export settings.
constexpr std::uint64_t kHeadChars = 65536;

AppError writeError(int error, const fs::path& file) {
    return AppError::fromErrno(
        error, Localization::format("The file “%@” couldn’t be saved.", {file.filename().string()}), file);
}

// One plain component: anything else could place a file outside the package.
bool usableName(const std::string& name) {
    // A NUL is refused because the name later reaches open() as a C string, which would end at the
    // NUL and create a file under a shorter name.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// GLib hands over ownership of the string, so it is copied before g_free releases it.
std::string uniqueSuffix() {
    char* uuid = g_uuid_string_random();
    std::string text(uuid);
    g_free(uuid);
    return text;
}

// Syncing the folder itself makes the names in it durable; syncing a file covers only that file's
// contents.
bool syncFolder(const fs::path& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd && ::fsync(fd.get()) == 0;
}

}  // namespace

std::string documentHead(const MarkdownDocument& document) {
    const auto& mirror = document.mirror();
    return mirror ? mirror->head(kHeadChars) : std::string();
}

AppError notRendered() {
    return {kDomain, kNotRendered, Localization::title("The editor did not render the document."), {}, {}};
}

AppError notWritten() {
    return {kDomain, kNotWritten, Localization::title("The editor did not write the document."), {}, {}};
}

std::string withHeadAndBody(std::string html, std::string_view head, std::string_view body) {
    if (!head.empty()) {
        // The search is case-sensitive. With head "X", "<head></head>" becomes "<head>X\n</head>".
        if (const auto at = html.find("</head>"); at != std::string::npos)
            html.insert(at, std::string(head) + "\n");
    }
    if (!body.empty()) {
        // Searched only after the head text went in, because that insertion shifts every later
        // position.
        if (const auto at = html.rfind("</body>"); at != std::string::npos)
            html.insert(at, std::string(body) + "\n");
    }
    return html;
}

std::optional<AppError> write(const fs::path& file, std::string_view bytes) {
    if (const auto failure = AtomicFile::write(file, bytes)) return writeError(failure->code.value(), file);
    return std::nullopt;
}

std::optional<std::vector<PackageEntry>> packageEntries(const nlohmann::json& reply) {
    if (!reply.is_object()) return std::nullopt;
    const auto data = reply.find("data");
    if (data == reply.end() || !data->is_string()) return std::nullopt;
    auto text = decodeBase64(data->get_ref<const std::string&>());
    if (!text) return std::nullopt;
    // The main text takes the first place, so a listed file named "TXT.rtf" replaces its bytes
    // below.
    std::vector<PackageEntry> entries{{kMainText, std::move(*text)}};
    const auto files = reply.find("files");
    if (files == reply.end() || !files->is_array()) return entries;
    for (const auto& file : *files) {
        // A malformed entry is skipped on its own and does not fail the package.
        if (!file.is_object()) continue;
        const auto name = file.find("name");
        const auto bytes = file.find("data");
        if (name == file.end() || !name->is_string() || bytes == file.end() || !bytes->is_string()) continue;
        const auto& title = name->get_ref<const std::string&>();
        if (!usableName(title)) continue;
        auto decoded = decodeBase64(bytes->get_ref<const std::string&>());
        if (!decoded) continue;
        bool replaced = false;
        for (auto& entry : entries) {
            if (entry.name != title) continue;
            // The entry keeps its place: files a, b, a give TXT.rtf, a with the last bytes, then
            // b.
            entry.bytes = std::move(*decoded);
            replaced = true;
            break;
        }
        if (!replaced) entries.push_back({title, std::move(*decoded)});
    }
    return entries;
}

std::optional<AppError> writePackage(const fs::path& folder, const std::vector<PackageEntry>& entries) {
    const fs::path parent = folder.parent_path().empty() ? fs::path(".") : folder.parent_path();
    // For "notes.rtfd" this is "./.notes.rtfd-<uuid>.tmp". It has to share the target's parent,
    // because a rename cannot cross file systems.
    const fs::path building = parent / ("." + folder.filename().string() + "-" + uniqueSuffix() + ".tmp");
    std::error_code ignored;
    // Takes errno by value, so the cleanup cannot change the error that is reported.
    const auto abandon = [&](int error) {
        fs::remove_all(building, ignored);
        return writeError(error, folder);
    };
    // Nothing exists yet when this fails, so there is nothing to abandon.
    if (::mkdir(building.c_str(), 0755) != 0) return writeError(errno, folder);
    for (const auto& entry : entries) {
        // O_EXCL makes a repeated name fail instead of overwriting an entry already written.
        UniqueFd fd(::open((building / entry.name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (!fd) return abandon(errno);
        // Contents reach the disk before the rename; otherwise a crash could leave the final name
        // on incomplete files.
        if (!writeAll(fd.get(), entry.bytes) || ::fsync(fd.get()) != 0) return abandon(errno ? errno : EIO);
    }
    if (!syncFolder(building)) return abandon(errno ? errno : EIO);
    // A new package appears whole; an earlier one is exchanged in one step, so the target always
    // holds one whole package, and is removed only afterwards.
    if (::renameat2(AT_FDCWD, building.c_str(), AT_FDCWD, folder.c_str(), RENAME_NOREPLACE) == 0) {
        // The package is already in place, so a failed sync here is not reported as a failed
        // export.
        syncFolder(parent);
        return std::nullopt;
    }
    // Only an existing target leads to the exchange; any other error ends the export.
    if (errno != EEXIST) return abandon(errno);
    if (::renameat2(AT_FDCWD, building.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) != 0) return abandon(errno);
    syncFolder(parent);
    fs::remove_all(building, ignored);  // now the earlier package
    return std::nullopt;
}

}  // namespace tovra::ExportFiles
