// ImageFile.cpp - image references to local files, and the image sniff.
#include "assets/ImageFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <string>

#include "TovraCore/Functions.hpp"
#include "TovraCore/RopeMirror.hpp"
#include "assets/Assets.hpp"
#include "assets/LocalURL.hpp"
#include "document/MarkdownDocument.hpp"

namespace fs = std::filesystem;

namespace tovra::Assets {

namespace {

using namespace std::string_view_literals;

// Turns an image reference into a local path, and separately tests whether a file begins like the
// image its extension names. For a reference, the destination is decoded, the document supplies
// the base folder and an optional root from its front matter, and localURL combines them. The test
// reads at most one buffer of the file and picks the signature by extension.
bool startsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

std::string lowerExtension(const fs::path& file) {
    std::string extension = file.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    // Takes unsigned chars because tolower is undefined for negative values, which bytes beyond
    // ASCII could be.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Whether `bytes` begin as an image of the kind `extension` names; unknown kinds are no images.
bool looksLike(std::string_view extension, std::string_view bytes) {
    if (extension == "png" || extension == "apng") return startsWith(bytes, "\x89PNG\r\n\x1a\n"sv);
    if (extension == "jpg" || extension == "jpeg" || extension == "jpe") return startsWith(bytes, "\xFF\xD8\xFF"sv);
    if (extension == "gif") return startsWith(bytes, "GIF87a"sv) || startsWith(bytes, "GIF89a"sv);
    if (extension == "webp") return startsWith(bytes, "RIFF"sv) && bytes.substr(8, 4) == "WEBP"sv;
    if (extension == "bmp") return startsWith(bytes, "BM"sv);
    // The sv suffix keeps the zero byte in these literals; a plain C string would end before it.
    if (extension == "tif" || extension == "tiff") return startsWith(bytes, "II*\0"sv) || startsWith(bytes, "MM\0*"sv);
    if (extension == "heic" || extension == "heif" || extension == "avif") return bytes.substr(4, 4) == "ftyp"sv;
    if (extension == "svg") {
        // SVG is text without a fixed start, since a declaration or comments may come first, so
        // the tag is searched for. A zero byte rules out binary data.
        const auto head = bytes.substr(0, 4096);
        return head.find("<svg") != std::string_view::npos && head.find('\0') == std::string_view::npos;
    }
    return false;
}

}  // namespace

std::optional<fs::path> imageFile(std::string_view src, std::string_view head, const std::optional<fs::path>& document,
                                  const fs::path& home) {
    const auto path = TovraCore::decodeMarkdownDestination(src, false).path;
    std::optional<fs::path> base, root;
    // Without a stored document there is neither a base nor a root.
    if (document) {
        base = document->parent_path();
        const auto values = TovraCore::frontMatterValues(head);
        if (const auto found = values.find(std::string(kRootKey)); found != values.end())
            root = imageRoot(found->second, *document, home);
    }
    return localURL(path, base, root, home);
}

std::optional<fs::path> imageFile(MarkdownDocument& document, std::string_view src) {
    const auto& mirror = document.mirror();
    // The text is read only for a document with a file, as the front matter is not used otherwise.
    const std::string head = mirror && document.filePath() ? mirror->head(kFrontMatterHead) : std::string();
    return imageFile(src, head, document.filePath());
}

bool isImageFile(const fs::path& file) {
    const auto extension = lowerExtension(file);
    if (extension.empty()) return false;
    // O_NONBLOCK keeps the open from waiting for a FIFO's writer, and O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct ::stat st {};
    std::array<char, 4096> buffer{};
    // Stays negative when the file is not regular, so the final test fails without a read.
    ssize_t got = -1;
    // Never a FIFO or a device: reading those could block or change something.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        do got = ::read(fd, buffer.data(), buffer.size());
        while (got < 0 && errno == EINTR);
    }
    ::close(fd);
    // An empty file gives 0 and is no image.
    return got > 0 && looksLike(extension, std::string_view(buffer.data(), static_cast<std::size_t>(got)));
}

}  // namespace tovra::Assets
