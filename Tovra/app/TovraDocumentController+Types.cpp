// TovraDocumentController+Types.cpp - which files open as text: the type the file system gives,
// and the content sniff for files whose type says nothing.
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "app/TovraDocumentController.hpp"
#include "platform/CHandle.hpp"
#include "platform/PathNames.hpp"
#include "platform/ReadFile.hpp"
#include "shell/Localization.hpp"
#include "TovraCore/Functions.hpp"

namespace tovra {

namespace fs = std::filesystem;

namespace {

// Names reach the user as UTF-8; a name in another encoding shows repaired.
std::string fileName(const fs::path& path) { return displayBaseName(path.has_filename() ? path : path.parent_path()); }

enum class Sniff { text, binary, unopenable };

// The first kSniffWindow bytes decide: no zero byte, or a UTF-16 byte-order mark first.
Sniff sniff(const fs::path& path) {
    // Without blocking: a pipe with no writer must not hold up the main thread.
    const ReadOptions window{.limit = kSniffWindow, .prefix = true, .regularOnly = false};
    const UniqueFd fd = openForReading(path, window);
    if (!fd) return Sniff::unopenable;
    std::vector<std::uint8_t> head;
    if (!readAll(fd.get(), head, window)) head.clear();  // a read error counts as nothing read
    const bool utf16 = head.size() >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF));
    if (utf16 || std::find(head.begin(), head.end(), 0) == head.end()) return Sniff::text;
    return Sniff::binary;
}

}  // namespace

OpenError OpenError::notText(const fs::path& path) {
    return {Kind::notText,
            path,
            {},
            Localization::format("“%@” isn’t a text file.", {fileName(path)}),
            Localization::title("It isn’t a text file."),
            Localization::title("Tovra opens Markdown and other plain text files.")};
}

OpenError OpenError::unreadable(const fs::path& path, std::error_code code) {
    return {Kind::unreadable,
            path,
            code,
            Localization::format("The file “%@” couldn’t be opened.", {fileName(path)}),
            code.message(),
            {}};
}

OpenError OpenError::notAFile(const fs::path& path) {
    return {Kind::notAFile,
            path,
            {},
            Localization::format("The file “%@” couldn’t be opened.", {fileName(path)}),
            Localization::title("It isn’t a regular file."),
            {}};
}

std::string TovraDocumentController::baseTypeForContents(const fs::path& path, bool& uncertain) {
    uncertain = false;
    struct ::stat st {};
    if (::stat(path.c_str(), &st) != 0) throw OpenError::unreadable(path, std::error_code(errno, std::generic_category()));
    if (S_ISDIR(st.st_mode)) return kFolderType;
    const auto name = path.filename().string();
    // Our note extensions are Markdown whatever the MIME database thinks of them.
    if (TovraCore::isSupported(name)) return kMarkdownType;
    gboolean guessUncertain = FALSE;
    CHandle<char, g_free> type(g_content_type_guess(name.c_str(), nullptr, 0, &guessUncertain));
    uncertain = guessUncertain;
    CHandle<char, g_free> mime(g_content_type_get_mime_type(type.get()));
    return mime ? mime.get() : type.get();
}

bool TovraDocumentController::hasDocumentClass(const std::string& type) {
    return type == kMarkdownType || type == kPlainTextType || g_content_type_is_a(type.c_str(), kPlainTextType);
}

std::string TovraDocumentController::typeForContents(const fs::path& path) {
    bool uncertain = false;
    auto type = baseTypeForContents(path, uncertain);
    if (type == kFolderType) return type;
    if (type == kGenericDataType || uncertain) {
        switch (sniff(path)) {
            case Sniff::text:
                return kPlainTextType;
            case Sniff::binary:
                throw OpenError::notText(path);
            case Sniff::unopenable:
                break;
        }
    }
    if (hasDocumentClass(type)) return type;
    throw OpenError::notText(path);
}

}  // namespace tovra
