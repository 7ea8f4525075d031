// DocumentCheckSnapshot+Read.cpp - the reading thread: the folder walk, the order of the
// candidates, the limits, and each document read beneath the folder without following a link.
#include "doctools/DocumentCheckSnapshot.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <set>
#include <system_error>
#include <unordered_set>

#include "doctools/BeneathOpen.hpp"
#include "doctools/TextBlocks.hpp"
#include "doctools/WalkRoot.hpp"
#include "platform/FolderWalk.hpp"
#include "platform/NameCase.hpp"
#include "platform/PathNames.hpp"
#include "platform/ReadFile.hpp"
#include "platform/UniqueFd.hpp"
#include "shell/Localization.hpp"
#include "TovraCore/CoreError.hpp"
#include "TovraCore/Functions.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

using Skipped = DocumentCheckInput::Skipped;

// The most threads that read notes: reads of cached files are bound by copying and checking,
// which scales with the processors, but not beyond a few.
constexpr unsigned kReadThreads = 8;

bool cancelled(GCancellable* cancellable) { return cancellable && g_cancellable_is_cancelled(cancellable); }

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

/// Whether `relative` is names joined by single "/"s, none of them "." or "..": joined to a
/// normal folder it is normal as it stands.
bool plainRelative(std::string_view relative) {
    if (relative.empty()) return false;
    for (std::size_t from = 0;;) {
        const auto slash = relative.find('/', from);
        const auto name = relative.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from);
        if (name.empty() || name == "." || name == "..") return false;
        if (slash == std::string_view::npos) return true;
        from = slash + 1;
    }
}

/// The system's words for an errno value, in the interface language.
std::string reasonOf(int error) { return g_strerror(error); }

/// A candidate that fails: why, as the reason the user reads.
struct Refusal {
    std::string reason;
};
Refusal refused(CheckFailure::Case kind) { return {CheckFailure(kind).message()}; }

/// The inventory's rules over the folder walk: byte order, hidden, linked and unreadable items
/// listed as unavailable and never entered, and the item limit when the walk need not be complete.
class Walk {
public:
    Walk(DocumentCheckSnapshot::Inventory& out, bool complete, GCancellable* cancellable,
         const DocumentCheckSnapshot::Options& options)
        : out_(out), cancellable_(cancellable), options_(options) {
        walk_.budget = complete ? std::numeric_limits<std::size_t>::max() : options.limits.inventoryItems;
        walk_.visit = [this](const FolderWalk::Place& at) {
            if (cancelled(cancellable_)) throw TovraCore::TaskCancelled();
            ++items_;
            if (options_.walked) options_.walked(items_);
            return item(at);
        };
        walk_.unreadable = [this](const std::string& path, int error) { failed(path, error); };
    }

    /// Walks the folder open as `fd` at `path`; false once the walk stopped at its limit.
    bool folder(int fd, const std::string& path) {
        if (walk_.run(fd, path) != FolderWalk::End::budget) return true;
        out_.complete = false;
        return false;
    }

private:
    WalkStep item(const FolderWalk::Place& at) {
        const std::string& name = at.entry.name;
        const std::string path = at.path();
        // The page could not name it back: listed as it reads, never walked or read.
        if (!isValidUtf8(name)) {
            out_.unavailable.push_back(validUtf8(path));
            return WalkStep::next;
        }
        struct ::stat st {};
        if (::fstatat(at.folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            failed(path, errno);
            return WalkStep::next;
        }
        // Hidden as the core's listing counts it: a leading dot.
        const bool hidden = name.front() == '.';
        const bool readable = !S_ISLNK(st.st_mode) && ::faccessat(at.folderFd, name.c_str(), R_OK, AT_EACCESS) == 0;
        if (S_ISLNK(st.st_mode) || hidden || !readable) {
            out_.unavailable.push_back(path);
            return WalkStep::next;
        }
        if (S_ISREG(st.st_mode)) {
            out_.files.push_back(path);
        } else if (S_ISDIR(st.st_mode)) {
            out_.directories.push_back(path);
            return WalkStep::enter;
        }
        return WalkStep::next;
    }

    void failed(const std::string& path, int error) {
        out_.unavailable.push_back(path);
        out_.skipped.push_back({path, reasonOf(error)});
    }

    DocumentCheckSnapshot::Inventory& out_;
    GCancellable* cancellable_;
    const DocumentCheckSnapshot::Options& options_;
    std::size_t items_ = 0;
    FolderWalk walk_;
};

/// Sort key: the path in canonical composition, compared byte by byte (the code points' order).
std::string nfcKey(const std::string& path) {
    // ASCII is its own canonical composition: most paths never go through ICU.
    if (std::all_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return path;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return path;
    const auto normal = nfc->normalize(icu::UnicodeString::fromUTF8(path), status);
    if (U_FAILURE(status)) return path;
    std::string out;
    normal.toUTF8String(out);
    return out;
}

/// The text up to the end of its front matter's closing fence line, which is all the front-matter
/// reader looks at (texts here have LF line ends); the first 65,536 characters at most when no
/// fence closes it, at four bytes a character at most, cut at a character's start.
std::string_view frontMatterBlock(std::string_view text) {
    std::size_t cut = std::min<std::size_t>(text.size(), 4 * 65536);
    while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    for (std::size_t at = text.find('\n'); at != std::string_view::npos && at < cut;) {
        const std::size_t start = at + 1;
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        if (line == "---" || line == "...") return text.substr(0, std::min(end + 1, text.size()));
        at = end == text.size() ? std::string_view::npos : end;
    }
    return text.substr(0, cut);
}

std::optional<std::string> imageRoot(const std::string& path, std::string_view text) {
    // Front matter opens the text with "---"; without it the whole text need not cross into the core.
    if (!text.starts_with("---")) return std::nullopt;
    const auto values = TovraCore::frontMatterValues(frontMatterBlock(text));
    const auto found = values.find("typora-root-url");
    if (found == values.end()) return std::nullopt;
    std::string value = found->second;
    const std::string stem = fs::path(path).stem().string();
    for (std::size_t at = 0; (at = value.find("${filename}", at)) != std::string::npos; at += stem.size())
        value.replace(at, 11, stem);
    if (value == "~" || value.starts_with("~/")) value = std::string(g_get_home_dir()) + value.substr(1);
    fs::path where = value.starts_with("/") ? fs::path(value) : fs::path(path).parent_path() / value;
    std::string out = where.lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

}  // namespace

bool DocumentCheckSnapshot::isPlainUtf8(std::string_view text) {
    // A byte-order mark, a CR or an escape (ISO-2022-JP is 7-bit) each need the core's decision.
    return !text.starts_with("\xef\xbb\xbf") && text.find('\r') == std::string_view::npos &&
           text.find('\x1b') == std::string_view::npos && isValidUtf8(text);
}

std::optional<std::string> DocumentCheckSnapshot::plainUtf8(const std::vector<std::uint8_t>& bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!isPlainUtf8(text)) return std::nullopt;
    return std::string(text);
}

namespace {

class Reader {
public:
    Reader(const std::string& root, std::map<std::string, DocumentCheckSnapshot::File>& buffers,
           const DocumentCheckSnapshot::Options& options)
        : root_(root), buffers_(buffers), options_(options) {
        rootFd_.reset(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        slashFd_.reset(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }

    /// The open text of the candidate as a document, or why it is left out; none when the
    /// candidate has no open text.
    std::optional<std::variant<DocumentCheckSnapshot::File, Refusal>> fromOpenText(const std::string& path) const {
        const auto open = buffers_.find(path);
        if (open == buffers_.end()) return std::nullopt;
        if (linked(path)) return refused(CheckFailure::Case::symbolicLink);
        if (open->second.problem) return refused(*open->second.problem);
        if (open->second.bytes.size() > options_.limits.documentBytes) return refused(CheckFailure::Case::large);
        return open->second;
    }

    /// The file on disk as a document, or why it is left out. Any thread; `blocks` are the
    /// calling thread's own.
    std::variant<DocumentCheckSnapshot::File, Refusal> fromDisk(const std::string& path, TextBlocks& blocks) const {
        if (options_.beforeRead) options_.beforeRead(path);
        const std::string prefix = root_ == "/" ? "/" : root_ + "/";
        int error = 0;
        UniqueFd fd;
        if (path.starts_with(prefix) && rootFd_)
            fd = openBeneath(rootFd_.get(), std::string_view(path).substr(prefix.size()), &error, options_.stepByStep);
        else
            fd = openBeneath(slashFd_.get(), std::string_view(path).substr(1), &error, options_.stepByStep);
        if (!fd) {
            if (error == ELOOP || error == EXDEV) return refused(CheckFailure::Case::symbolicLink);
            return Refusal{reasonOf(error)};
        }
        // Everything below is asked of the descriptor opened, never of the path again.
        struct ::stat st {};
        if (::fstat(fd.get(), &st) != 0) return Refusal{reasonOf(errno)};
        if (!S_ISREG(st.st_mode)) return refused(CheckFailure::Case::unreadable);
        const std::size_t limit = options_.limits.documentBytes;
        if (static_cast<std::uint64_t>(st.st_size) > limit) return refused(CheckFailure::Case::large);
        // Read straight into the block, with one byte of room beyond the size fstat gave to
        // tell a file that grew meanwhile; such a file's rest is read apart.
        const auto expected = static_cast<std::size_t>(st.st_size);
        char* room = blocks.room(expected + 1);
        std::size_t filled = 0;
        if (!readInto(fd.get(), room, expected + 1, filled, &error)) return Refusal{reasonOf(error)};
        std::optional<std::string> grown;
        if (filled > expected) {
            if (filled > limit) return refused(CheckFailure::Case::large);
            grown.emplace(room, filled);
            ReadOptions rest;
            rest.limit = limit - filled;
            if (!readAll(fd.get(), *grown, rest, &error))
                return error == EFBIG ? refused(CheckFailure::Case::large) : Refusal{reasonOf(error)};
        }
        const std::string_view read = grown ? std::string_view(*grown) : std::string_view(room, filled);
        const auto kept = [&] { return grown ? SharedText(std::move(*grown)) : blocks.keep(filled); };
        DocumentCheckSnapshot::File file;
        if (DocumentCheckSnapshot::isPlainUtf8(read)) {
            // Kept once: the bytes are the text, and every copy of the snapshot shares them.
            file.bytes = kept();
            file.text = file.bytes;
            file.encoding = TovraCore::TextEncoding::utf8();
            return file;
        }
        const std::vector<std::uint8_t> data(read.begin(), read.end());
        auto decoded = TovraCore::decodeText(data);
        // Saved again, the text must give back the very same bytes.
        const auto mirror = TovraCore::RopeMirror::create(decoded.text, 0);
        if (mirror->encode(decoded.encoding, decoded.bom, decoded.crlf) != data)
            return refused(CheckFailure::Case::encoding);
        file.bytes = kept();
        file.text = SharedText(std::move(decoded.text));
        file.encoding = std::move(decoded.encoding);
        file.bom = decoded.bom;
        file.crlf = decoded.crlf;
        return file;
    }

    /// Reads from `fd` into `buffer` until its `size` bytes are full or the file ends.
    static bool readInto(int fd, char* buffer, std::size_t size, std::size_t& filled, int* error) {
        filled = 0;
        while (filled < size) {
            const ssize_t n = ::read(fd, buffer + filled, size - filled);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                *error = errno;
                return false;
            }
            filled += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    /// Whether resolving the path's links gives another path.
    static bool linked(const std::string& path) {
        char* real = ::realpath(path.c_str(), nullptr);
        if (!real) return false;  // an open text whose file is gone
        const bool differs = path != real;
        std::free(real);
        return differs;
    }

    const std::string& root_;
    std::map<std::string, DocumentCheckSnapshot::File>& buffers_;
    const DocumentCheckSnapshot::Options& options_;
    UniqueFd rootFd_;
    UniqueFd slashFd_;
};

}  // namespace

DocumentCheckSnapshot::Inventory DocumentCheckSnapshot::inventory(const fs::path& root, bool complete,
                                                                  GCancellable* cancellable, const Options& options) {
    const auto [fd, path] = WalkRoot::open(root);
    Inventory out;
    out.directories.push_back(path);
    Walk walk(out, complete, cancellable, options);
    if (!walk.folder(fd.get(), path))
        out.skipped.push_back(
            {path, Localization::title("The folder contains more than 50,000 items. Some files were not checked.")});
    return out;
}

std::optional<std::string> DocumentCheckSnapshot::imageRootOf(const std::string& path, const std::string& text) {
    return imageRoot(path, text);
}

std::vector<std::uint8_t> DocumentCheckSnapshot::coordinatedRead(const fs::path& file) {
    // Linux has no file coordination: a plain read of the whole file.
    int error = 0;
    auto bytes = readFileBytes(file, {}, &error);
    if (!bytes) throw std::system_error(error, std::generic_category(), file.string());
    return std::move(*bytes);
}

DocumentCheckSnapshot DocumentCheckSnapshot::read(const std::string& root, const std::string& current,
                                                  const std::vector<std::string>& paths,
                                                  std::map<std::string, File> buffers, std::map<std::string, bool> flags,
                                                  GCancellable* cancellable, const Options& options,
                                                  std::optional<Inventory> walked) {
    const auto& limits = options.limits;
    auto inventory = walked ? std::move(*walked) : DocumentCheckSnapshot::inventory(root, false, cancellable, options);
    std::error_code caseError;
    const auto caseSensitive = namesCaseSensitive(fs::path(root), caseError);
    if (!caseSensitive) throw std::system_error(caseError, root);

    DocumentCheckSnapshot snapshot;
    auto& input = snapshot.input;
    input.root = root;
    input.current = current;
    input.files = inventory.files;
    input.directories = inventory.directories;
    input.unavailable = inventory.unavailable;
    input.skipped = inventory.skipped;
    input.caseSensitive = *caseSensitive;
    input.flags = std::move(flags);
    input.inventoryComplete = inventory.complete;

    // Candidates: the current document, then the open texts, then the listed notes; each group
    // in canonical order, so the limits leave out disk files before any open text.
    std::vector<std::string> candidates;
    std::set<std::string> seen;
    const auto add = [&](std::string path) {
        if (seen.insert(path).second) candidates.push_back(std::move(path));
    };
    std::string normalRoot = fs::path(root).lexically_normal().string();
    while (normalRoot.size() > 1 && normalRoot.back() == '/') normalRoot.pop_back();
    for (const auto& relative : paths) {
        if (normalRoot == root && plainRelative(relative)) {
            add(joined(root, relative));
            continue;
        }
        std::string path = (fs::path(root) / relative).lexically_normal().string();
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        add(std::move(path));
    }
    add(current);
    for (const auto& [path, file] : buffers) add(path);
    // The key leads with the group, so one comparison of keys orders both.
    const auto group = [&](const std::string& path) { return path == current ? '0' : buffers.contains(path) ? '1' : '2'; };
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(candidates.size());
    for (auto& path : candidates) keyed.emplace_back(group(path) + nfcKey(path), std::move(path));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    const std::unordered_set<std::string> unavailable(inventory.unavailable.begin(), inventory.unavailable.end());
    std::unordered_set<std::string> files(input.files.begin(), input.files.end());
    const auto insideUnavailable = [&](const std::string& path) {
        for (std::string at = path;;) {
            if (unavailable.contains(at)) return true;
            const auto slash = at.rfind('/');
            if (slash == std::string::npos || slash == 0 || at.size() <= root.size()) return false;
            at.resize(slash);
        }
    };

    const Reader reader(root, buffers, options);
    struct Taken {
        std::variant<File, Refusal> document;
        std::optional<std::string> imageRoot;
    };
    const auto usable = [&](std::size_t i) {
        const auto& path = keyed[i].second;
        return isValidUtf8(path) && (path == current || !insideUnavailable(path));
    };
    // Disk reads run ahead of the loop below on a few threads, claiming candidates in order;
    // the loop alone applies the limits, in candidate order.
    std::vector<std::size_t> due;
    for (std::size_t i = 0; i < keyed.size(); ++i)
        if (usable(i) && !buffers.contains(keyed[i].second)) due.push_back(i);
    std::vector<std::optional<Taken>> ahead(keyed.size());
    std::vector<char> ready(keyed.size());
    struct Shared {
        std::mutex lock;
        std::condition_variable changed;
        std::size_t next = 0;  // in `due`
        std::size_t running = 0;
        bool stop = false;
        std::exception_ptr failed;
        // What the reads so far found, which the loop below counts too: once either reaches its
        // limit, no later candidate can be read.
        std::uint64_t documents = 0;
        std::uint64_t bytes = 0;
    } shared;
    const auto work = [&] {
        TextBlocks blocks;
        for (;;) {
            std::size_t at;
            {
                std::lock_guard guard(shared.lock);
                if (shared.stop || shared.failed || shared.next == due.size() || cancelled(cancellable) ||
                    shared.documents >= limits.documents || shared.bytes >= limits.totalBytes)
                    break;
                at = due[shared.next++];
            }
            const auto& path = keyed[at].second;
            std::optional<Taken> taken;
            try {
                taken = Taken{reader.fromDisk(path, blocks), std::nullopt};
                if (const auto* file = std::get_if<File>(&taken->document)) taken->imageRoot = imageRoot(path, file->text);
            } catch (...) {
                std::lock_guard guard(shared.lock);
                if (!shared.failed) shared.failed = std::current_exception();
                break;
            }
            {
                std::lock_guard guard(shared.lock);
                if (const auto* file = std::get_if<File>(&taken->document)) {
                    ++shared.documents;
                    shared.bytes += file->bytes.size();
                }
                ahead[at] = std::move(taken);
                ready[at] = 1;
            }
            shared.changed.notify_all();
        }
        {
            std::lock_guard guard(shared.lock);
            --shared.running;
        }
        shared.changed.notify_all();
    };
    // Joins the readers however the loop below ends.
    struct Readers {
        Shared& shared;
        std::vector<std::thread> threads;
        ~Readers() {
            {
                std::lock_guard guard(shared.lock);
                shared.stop = true;
            }
            for (auto& thread : threads) thread.join();
        }
    } readers{shared, {}};
    const std::size_t count =
        std::min<std::size_t>({kReadThreads, std::max(2u, std::thread::hardware_concurrency()), due.size()});
    shared.running = count;
    for (std::size_t i = 0; i < count; ++i) readers.threads.emplace_back(work);
    /// The read of candidate `i`: waits for the readers, or reads it here once they stopped
    /// before it.
    TextBlocks blocks;
    const auto fromDisk = [&](std::size_t i) -> Taken {
        {
            std::unique_lock guard(shared.lock);
            shared.changed.wait(guard, [&] { return ready[i] || shared.running == 0; });
            if (shared.failed) std::rethrow_exception(shared.failed);
            if (ready[i]) {
                Taken taken = std::move(*ahead[i]);
                ahead[i].reset();
                return taken;
            }
        }
        if (cancelled(cancellable)) throw TovraCore::TaskCancelled();
        const auto& path = keyed[i].second;
        Taken taken{reader.fromDisk(path, blocks), std::nullopt};
        if (const auto* file = std::get_if<File>(&taken.document)) taken.imageRoot = imageRoot(path, file->text);
        return taken;
    };

    std::uint64_t total = 0;
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        const auto& path = keyed[i].second;
        if (cancelled(cancellable)) throw TovraCore::TaskCancelled();
        std::optional<Taken> taken;
        if (snapshot.documents.size() >= limits.documents || total >= limits.totalBytes) {
            taken = Taken{refused(CheckFailure::Case::limit), std::nullopt};
        } else if (!usable(i)) {
            taken = Taken{refused(CheckFailure::Case::unreadable), std::nullopt};
        } else if (auto open = reader.fromOpenText(path)) {
            taken = Taken{std::move(*open), std::nullopt};
            if (const auto* file = std::get_if<File>(&taken->document)) taken->imageRoot = imageRoot(path, file->text);
        } else {
            taken = fromDisk(i);
        }
        if (auto* refusal = std::get_if<Refusal>(&taken->document)) {
            input.skipped.push_back({validUtf8(path), std::move(refusal->reason)});
            continue;
        }
        auto& file = std::get<File>(taken->document);
        total += file.bytes.size();
        input.documents.push_back({path, file.text, std::move(taken->imageRoot)});
        if (files.insert(path).second) input.files.push_back(path);
        snapshot.documents.insert_or_assign(path, std::move(file));
    }

    // Notes the walk found that the listing left out: its ignore rules did.
    for (const auto& path : inventory.files)
        if (!seen.contains(path) && TovraCore::isSupported(path))
            input.skipped.push_back({path, ignoredReason()});
    return snapshot;
}

}  // namespace tovra
