// ImageCleanup.cpp - the unused-image scan. An image counts as used as soon as the letters and
// digits of its name occur in any text read, so the test errs towards keeping: a false "used"
// costs a file on disk, a false "unused" offers an image in use for the Trash.
#include "images/ImageCleanup.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "assets/Assets.hpp"
#include "assets/ImageTypes.hpp"
#include "document/MarkdownDocument.hpp"
#include "folders/NameOrder.hpp"
#include "platform/FolderWalk.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"
#include "platform/ReadFile.hpp"
#include "platform/UniqueFd.hpp"
#include "shell/Localization.hpp"
#include "storage/Trash.hpp"
#include "TovraCore/Functions.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace fs = std::filesystem;

namespace tovra::ImageCleanup {
namespace {

Failure failure(Failure::Kind kind, fs::path path = {}) { return Failure{kind, std::move(path), {}}; }

// Takes the error number as an argument, so that nothing between the failed call and g_strerror
// can overwrite errno. The finished text goes into `description`, which describe shows for the
// kind `other`.
Failure systemFailure(const fs::path& path, int error) {
    return Failure{Failure::Kind::other, path, displayPath(path) + ": " + g_strerror(error)};
}

/// `path` without "." and ".." parts and without a trailing separator, links not resolved.
fs::path standardized(const fs::path& path) {
    auto normal = path.lexically_normal();
    // A path that ends in a separator has no filename, so "/notes/images/" becomes
    // "/notes/images". The root is left alone, since its parent path is itself.
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) normal = normal.parent_path();
    return normal;
}

/// `path` with the symbolic links of its existing part resolved.
fs::path resolved(const fs::path& path) {
    std::error_code error;
    auto canonical = fs::weakly_canonical(path, error);
    // On an error the unresolved path is still normalised, so callers get a path without a
    // trailing separator either way.
    return standardized(error ? path : canonical);
}

std::optional<ImageTypes::Category> categoryOf(const fs::path& file) {
    const auto extension = file.extension().string();
    // extension() includes its dot, so a size below 2 means no extension or a bare dot, as in
    // "name.". A file named just ".png" has no extension by the library's rules and therefore no
    // category.
    if (extension.size() < 2) return std::nullopt;
    const auto entry = ImageTypes::byExtension(std::string_view(extension).substr(1));
    return entry ? std::optional(entry->category) : std::nullopt;
}

bool isImage(const fs::path& file) {
    const auto category = categoryOf(file);
    // An empty optional equals neither value, so a file without a known extension is not an image.
    return category == ImageTypes::Category::image || category == ImageTypes::Category::tiff;
}

/// The names in `folder` (hidden ones too) in byte order, or the listing's error.
std::vector<std::string> list(const fs::path& folder) {
    // `folder` itself may be a link: it is followed, as the user named it.
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) throw systemFailure(folder, errno);
    int error = 0;
    const auto entries = readFolder(fd.get(), &error);
    if (error) throw systemFailure(folder, error);
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const auto& entry : entries) names.push_back(entry.name);
    return names;
}

/// Where the link `link` points, lexically, for a target that cannot be resolved.
fs::path linkText(const fs::path& link) {
    // readlink writes no terminating NUL and reports the length instead, so the buffer is cut to
    // that length before it is used as a path.
    std::string target(PATH_MAX, '\0');
    const auto length = ::readlink(link.c_str(), target.data(), target.size());
    if (length < 0) return link;
    target.resize(static_cast<std::size_t>(length));
    // A relative target counts from the link's own folder: "../img/x.png" read from "/d/a/link"
    // gives "/d/img/x.png". An absolute target replaces the left side of the `/` altogether.
    return standardized(link.parent_path() / target);
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

/// Composed and lowercased; NUL characters, which carry no letter, are left out first, as
/// GLib's normalisation would stop at them.
std::string composedLower(std::string_view text) {
    // Pure ASCII needs neither composing nor GLib. NUL characters stay in on this path, and
    // skeleton drops them with everything else that is no letter or digit.
    if (std::ranges::none_of(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) return lowerAscii(text);
    std::string valid = validUtf8(text);
    std::erase(valid, '\0');
    // Composing makes both spellings of an accented letter equal. "é" stored as "e" plus a
    // combining accent would otherwise leave an "e" behind, while the single character is dropped;
    // composed, "Café.png" reduces to "cafpng" however it was typed.
    gchar* composed = g_utf8_normalize(valid.data(), static_cast<gssize>(valid.size()), G_NORMALIZE_NFC);
    if (!composed) return lowerAscii(valid);
    gchar* lowered = g_utf8_strdown(composed, -1);
    std::string out = lowered;
    g_free(lowered);
    g_free(composed);
    return out;
}

// Only lower-case digits are accepted, because escapeAt is run on text that composedLower has
// already lowered. hexValue takes both cases, as percentDecoded works on the original text.
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }

/// The length of the escape "%[0-9a-f]{2}|&(#x[0-9a-f]+|#[0-9]+|[a-z][a-z0-9]*);" at `at`; 0
/// when none starts there.
std::size_t escapeAt(std::string_view text, std::size_t at) {
    const auto rest = text.substr(at);
    if (rest.size() >= 3 && rest[0] == '%' && isHex(rest[1]) && isHex(rest[2])) return 3;
    if (rest.empty() || rest[0] != '&') return 0;
    std::size_t i = 1;
    if (rest.size() > 2 && rest[1] == '#' && rest[2] == 'x') {
        i = 3;
        while (i < rest.size() && isHex(rest[i])) ++i;
        // A reference needs at least one digit: "&#x;" is no escape, while "&#x26;" leaves `i` at
        // 5 on the semicolon and gives the length 6.
        if (i == 3) return 0;
    } else if (rest.size() > 1 && rest[1] == '#') {
        i = 2;
        while (i < rest.size() && isDigit(rest[i])) ++i;
        if (i == 2) return 0;
    } else {
        if (rest.size() < 2 || !isLower(rest[1])) return 0;
        i = 2;
        while (i < rest.size() && (isLower(rest[i]) || isDigit(rest[i]))) ++i;
    }
    // Without the closing semicolon nothing is skipped, so the letters in "a&b.png" all stay in
    // the skeleton.
    return i < rest.size() && rest[i] == ';' ? i + 1 : 0;
}

bool isAsciiPunctuation(char c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// Backslash escapes and character references of `text` resolved.
std::string unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // A backslash before anything but ASCII punctuation, or at the very end, is ordinary text
        // and is copied as it stands.
        if (text[i] == '\\' && i + 1 < text.size() && isAsciiPunctuation(text[i + 1])) {
            out += text[i + 1];
            i += 2;
        } else if (text[i] == '&') {
            // `second` is the index to go on from after the reference. When none is recognised the
            // "&" is copied and the scan moves one byte, so the loop advances in both cases.
            if (const auto entity = Assets::entity(text, i)) {
                out += entity->first;
                i = entity->second;
            } else {
                out += '&';
                ++i;
            }
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Decoding is a single pass: "%2520" becomes "%20" and is not decoded again. An incomplete
        // escape such as "%2" at the end is copied unchanged.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    // Escapes can spell bytes that are no UTF-8, such as "%FF", so the result goes through
    // validUtf8 before skeleton sees it.
    return validUtf8(out);
}

/// The text of UTF-16 `bytes` in `encoding`; nothing for bytes it rejects.
std::optional<std::string> utf16(std::string_view bytes, const char* encoding) {
    // An odd last byte is half a code unit and would make the whole conversion fail, so it is cut
    // off first.
    if (bytes.size() % 2) bytes.remove_suffix(1);
    gsize written = 0;
    gchar* converted = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", encoding, nullptr, &written, nullptr);
    if (!converted) return std::nullopt;
    // The length is passed because the converted text can contain NUL characters, at which a plain
    // C string would end.
    std::string out(converted, written);
    g_free(converted);
    return out;
}

// Goes by extension alone. The caller text asks only after finding a NUL in the head, so an image
// stored as plain text is still searched for names.
bool costsNothing(const fs::path& file) {
    using C = ImageTypes::Category;
    const auto category = categoryOf(file);
    return category && (*category == C::image || *category == C::tiff || *category == C::audiovisual ||
                        *category == C::archive || *category == C::pdf || *category == C::font ||
                        *category == C::executable);
}

/// The working state of one scan.
class Walk {
public:
    // Keeps a reference, so the options must outlive the walk.
    explicit Walk(const Options& options) : options_(options) {}

    void walk(const fs::path& folder) {
        // A folder met again (through a link) ends there: no cycle runs forever.
        if (!visited_.insert(folder.native()).second) return;
        for (const auto& name : list(folder)) {
            // One count runs through all levels and includes folders, links and hidden entries.
            // With the default limit the 20,001st entry ends the scan.
            if (++entries_ > options_.limits.entries) throw failure(Failure::Kind::tooMany);
            const auto entry = folder / name;
            struct stat values {};
            // lstat describes a link itself instead of what it points to, which is how links are
            // recognised below.
            if (::lstat(entry.c_str(), &values) != 0) throw systemFailure(entry, errno);
            auto target = entry;
            if (S_ISLNK(values.st_mode)) {
                char real[PATH_MAX];
                if (!::realpath(entry.c_str(), real)) {
                    const int error = errno;
                    target = linkText(entry);
                    linkTargets_.insert(target.native());
                    // A dangling link names nothing to read.
                    if (error == ENOENT) continue;
                    // Any other failure ends the whole scan: the target might hold a text that
                    // names an image, and skipping it could report that image as unused.
                    throw failure(Failure::Kind::unreadable, target);
                }
                target = real;
                // Recorded in resolved form, to be compared with the realpath of each candidate in
                // scan. An image reached through a link thus counts as used even if no text names
                // it.
                linkTargets_.insert(target.native());
                // Replaces the link's own values with those of its target, so the checks below see
                // the target's type and size.
                if (::stat(target.c_str(), &values) != 0) {
                    if (errno == ENOENT) continue;
                    throw failure(Failure::Kind::unreadable, target);
                }
            }
            if (S_ISDIR(values.st_mode)) {
                // Follows linked folders even when they lie outside the root. Since targets are
                // resolved, a folder reached by several links has one spelling in `visited_`,
                // provided the walk began at a resolved path.
                walk(target);
            } else if (S_ISREG(values.st_mode)) {
                // Pipes, sockets and devices are passed over, as opening or reading one could
                // block. Files have no counterpart to `visited_`: one reached both directly and
                // through a link is read, and charged to the budget, twice.
                for (const auto& found : text(target, static_cast<std::uint64_t>(values.st_size), budget_, options_))
                    texts_.push_back(searchable(found));
            }
        }
    }

    // Handed out for changing, so that scan can put the open documents' texts in before the walk
    // adds those from disk.
    std::vector<std::string>& texts() { return texts_; }
    bool isLinkTarget(const fs::path& file) const { return linkTargets_.contains(file.native()); }

private:
    const Options& options_;
    std::unordered_set<std::string> visited_;
    std::size_t entries_ = 0;
    std::unordered_set<std::string> linkTargets_;
    std::vector<std::string> texts_;
    // The running sum of file sizes, which text increases and checks against the limit.
    std::uint64_t budget_ = 0;
};

}  // namespace

Folder folder(const Defaults& defaults, MarkdownDocument& document) {
    const auto file = document.filePath();
    if (!file) return failure(Failure::Kind::untitled);
    // Links are deliberately left unresolved here, and the trailing separator has to go: lstat on
    // "images/" would follow a link and hide that the folder is one.
    const auto images = standardized(Assets::folderFor(defaults, document, *file));
    const auto documentFolder = resolved(file->parent_path());
    // Resolving also catches a link higher up. If "assets" in "/notes/assets/images" points to
    // "/other", the result is "/other/images", which the prefix test rejects.
    const auto real = resolved(images);
    struct stat values {};
    if (::lstat(images.c_str(), &values) == 0 && S_ISLNK(values.st_mode)) return failure(Failure::Kind::outside, images);
    auto prefix = documentFolder.native();
    // The separator keeps a sibling out: "/notes" alone would also match "/notes-old/images". A
    // document folder of "/" ends with one already.
    if (!prefix.ends_with('/')) prefix += '/';
    // The size comparison matters for a document directly in "/", where an images folder that is
    // also "/" would equal the prefix without being a subfolder.
    if (real.native().starts_with(prefix) && real.native().size() > prefix.size()) {
        if (::lstat(real.c_str(), &values) == 0) return real;
        return failure(Failure::Kind::noFolder, images);
    }
    return failure(Failure::Kind::outside, images);
}

std::vector<std::string> openTexts(const OpenDocuments& openDocuments) {
    std::vector<std::string> texts;
    // An empty function yields no texts. Null documents and those without a mirror are left out
    // too, so the result can be shorter than the list of documents.
    if (!openDocuments) return texts;
    for (const auto& document : openDocuments())
        if (document && document->mirror()) texts.push_back(document->mirror()->text());
    return texts;
}

void unused(const fs::path& images, MarkdownDocument& document, const OpenDocuments& openDocuments, const MainQueue& main,
            std::function<void(Scan)> done, Options options) {
    const auto file = document.filePath();
    if (!file) {
        // Posted even though the answer is known, so that `done` does not run before this call has
        // returned.
        main.post([done] { done({{}, failure(Failure::Kind::untitled)}); });
        return;
    }
    // The scan's own hold on the main context: it may outlive the application's queue.
    auto back = std::make_shared<MainQueue>(main.context());
    // Captures copies and not the document, so neither the wait for the autosave nor the thread
    // depends on the document's lifetime. It runs after a failed save as well; the unsaved edits
    // then still count through openTexts if `openDocuments` lists this document.
    auto start = [images, root = file->parent_path(), openDocuments, back, done, options] {
        // Taken now, on the main thread: the scan sees the texts as they were when it began.
        auto open = openTexts(openDocuments);
        try {
            // The capture list is evaluated before the thread starts, so resolving the root
            // happens on the calling thread. The thread is detached and owns everything it uses.
            std::thread([images, root = resolved(root), open = std::move(open), back, done, options] {
                auto result = scan(images, root, open, options);
                back->post([done, result = std::move(result)] { done(result); });
            }).detach();
        } catch (const std::system_error& error) {
            // Starting a thread can fail when the system has none left. `done` still gets its one
            // call, with a failure in place of a result.
            back->post([done, failure = Failure{Failure::Kind::other, images, error.what()}] { done({{}, failure}); });
        }
    };
    // The edited text goes to disk first, so that the walk reads it in the document's own file.
    if (document.isDocumentEdited())
        document.autosave(false, [start](const std::optional<SaveFailure>&) { start(); });
    else
        main.post(start);
}

Scan scan(const fs::path& images, const fs::path& root, const std::vector<std::string>& open, const Options& options) {
    // An exception leaving a thread's function would end the program, so failures from the walk
    // and standard exceptions are turned into a result here.
    try {
        std::vector<fs::path> candidates;
        for (const auto& name : list(images)) {
            const auto file = images / name;
            struct stat values {};
            if (::lstat(file.c_str(), &values) != 0) throw systemFailure(file, errno);
            // The values come from lstat, so a symbolic link in the images folder is not offered,
            // even if it points to an image.
            if (S_ISREG(values.st_mode) && isImage(file)) candidates.push_back(file);
        }
        // Returning before the walk also means that an unreadable file elsewhere causes no failure
        // when there is nothing to clean.
        if (candidates.empty()) return {};

        Walk walk(options);
        auto& texts = walk.texts();
        for (const auto& text : open) texts.push_back(searchable(text));
        walk.walk(root);

        std::vector<fs::path> unused;
        for (const auto& file : candidates) {
            // Names without ASCII letters or digits reduce to their extension: "図.png" gives
            // "png", so any text that mentions "png" keeps the image.
            const auto key = skeleton(file.filename().native());
            char real[PATH_MAX];
            // When realpath fails the link test is passed over and the texts alone decide.
            if (::realpath(file.c_str(), real) && walk.isLinkTarget(real)) continue;
            // A plain substring test: "photo1.png" is also kept by a text that names only
            // "myphoto1.png".
            if (std::ranges::any_of(texts, [&](const std::string& text) { return text.find(key) != std::string::npos; }))
                continue;
            unused.push_back(file);
        }
        const NameOrder order;
        // Being stable, the sort leaves names that compare equal in the byte order list gave them.
        std::ranges::stable_sort(unused, [&](const fs::path& a, const fs::path& b) {
            return order.compare(a.filename().native(), b.filename().native()) < 0;
        });
        return {std::move(unused), std::nullopt};
    } catch (Failure& failure) {
        // A failure comes with an empty list, not with the images judged so far, because an
        // incomplete search cannot show that an image is unused.
        return {{}, std::move(failure)};
    } catch (const std::exception& error) {
        return {{}, Failure{Failure::Kind::other, images, error.what()}};
    }
}

std::vector<std::string> text(const fs::path& file, std::uint64_t size, std::uint64_t& budget, const Options& options) {
    int error = 0;
    auto fd = openForReading(file, {}, &error);
    if (!fd) throw failure(Failure::Kind::unreadable, file);
    std::string bytes(options.limits.head, '\0');
    std::size_t got = 0;
    // One read may return fewer bytes than asked for, so reading goes on until the head is full or
    // the file ends.
    while (got < bytes.size()) {
        const auto n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw failure(Failure::Kind::unreadable, file);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    // UTF-16 text is full of NUL bytes. With a byte order mark it is known to be text, so it is
    // not treated as mixed and is left to decodeText.
    const bool bom = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
    const bool mixed = bytes.find('\0') != std::string::npos && !bom;
    // Leaves before the budget is touched, so a folder of large photos does not use it up.
    if (mixed && costsNothing(file)) return {};

    // Charged from the size the walk found and before the rest is read, so a file that goes over
    // the limit is not loaded. A sum equal to the limit still passes.
    budget += size;
    if (budget > options.limits.budget) throw failure(Failure::Kind::tooMany);
    // A head that was not filled already holds the entire file. One filled exactly may have more
    // behind it, so a file of just 8,192 bytes takes this way too.
    if (got == options.limits.head && !readAll(fd.get(), bytes, {}, &error)) throw failure(Failure::Kind::unreadable, file);
    if (options.onRead) options.onRead(file);

    std::vector<std::string> texts;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    texts.push_back(TovraCore::decodeText({data, bytes.size()}).text);
    if (mixed) {
        // NUL bytes without a byte order mark can be UTF-16 of unknown byte order, so both are
        // tried. A wrong reading merely adds text to search, which can keep an image but not
        // release one.
        for (const char* encoding : {"UTF-16LE", "UTF-16BE"})
            if (auto converted = utf16(bytes, encoding)) texts.push_back(std::move(*converted));
    }
    return texts;
}

std::string skeleton(std::string_view text) {
    std::string lowered = composedLower(text);
    // This reference stands for two plain letters, which the loop below would drop with the
    // escape. Replaced first, "&fjlig;ord.png" gives "fjordpng".
    for (std::size_t at = 0; (at = lowered.find("&fjlig;", at)) != std::string::npos; at += 2) lowered.replace(at, 7, "fj");
    std::string out;
    out.reserve(lowered.size());
    for (std::size_t i = 0; i < lowered.size();) {
        // Escapes go as a whole, so their digits leave no trace: "my%20photo.png" gives
        // "myphotopng", the same as "my photo.png".
        if (const auto escape = escapeAt(lowered, i)) {
            i += escape;
            continue;
        }
        const char c = lowered[i++];
        if (isLower(c) || isDigit(c)) out += c;
    }
    return out;
}

std::string searchable(std::string_view text) {
    // The second form finds letters written as escapes: "%70hoto.png" gives "hotopng" in the first
    // and "photopng" in the second. The first still matches file names that themselves contain
    // something like an escape. No skeleton contains a line feed, so a key cannot match across the
    // two.
    return skeleton(text) + "\n" + skeleton(percentDecoded(unescaped(text)));
}

std::pair<std::string, std::string> describe(const Failure& failure) {
    const auto name = displayBaseName(failure.path);
    const auto couldNot = Localization::title("Couldn’t check for unused images.");
    switch (failure.kind) {
    case Failure::Kind::outside:
        return {couldNot, Localization::format("Cleanup requires an images subfolder. Other documents may use “%@”.", {name})};
    case Failure::Kind::unreadable:
        return {couldNot, Localization::format("“%@” couldn’t be read and may contain image links.", {name})};
    case Failure::Kind::noFolder:
        return {Localization::title("This document has no images folder"),
                Localization::format("Tovra creates “%@” when it saves an image.", {name})};
    case Failure::Kind::untitled:
        return {Localization::title("Save the document first"), {}};
    case Failure::Kind::tooMany:
        return {couldNot, Localization::title("The document’s folder contains too many files to check.")};
    case Failure::Kind::other:
        break;
    }
    // Only `other` gets here. Its description was filled in where the error arose, by
    // systemFailure or from a caught exception's message.
    return {Localization::title("Images were not cleaned up"), failure.description};
}

std::vector<fs::path> stillUnused(const std::vector<fs::path>& images, const std::vector<std::string>& texts) {
    std::vector<std::string> searched;
    searched.reserve(texts.size());
    // Reduced once up front rather than again for each image.
    for (const auto& text : texts) searched.push_back(searchable(text));
    std::vector<fs::path> unused;
    for (const auto& image : images) {
        const auto key = skeleton(image.filename().native());
        // The same test as in scan but against the given texts alone: files on disk and link
        // targets are not looked at again, so this narrows a scan's result and cannot replace the
        // scan. With no texts every image is returned.
        if (std::ranges::none_of(searched, [&](const std::string& text) { return text.find(key) != std::string::npos; }))
            unused.push_back(image);
    }
    return unused;
}

std::optional<std::string> moveToTrash(const fs::path& file) {
    // The sense is inverted: a value is the reason for a refusal, and nothing means the file was
    // moved.
    if (const auto refusal = Trash::moveToTrash(file)) return refusal->why;
    return std::nullopt;
}

std::vector<TrashFailure> trash(const std::vector<fs::path>& files, const Mover& mover) {
    std::vector<TrashFailure> failures;
    for (const auto& file : files)
        if (auto why = mover(file)) failures.push_back({file, std::move(*why)});
    return failures;
}

}  // namespace tovra::ImageCleanup
