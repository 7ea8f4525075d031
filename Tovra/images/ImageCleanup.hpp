// ImageCleanup.hpp - which images of a document's images folder no text around the document
// names: the folder that may be cleaned, the scan of everything below the document's folder
// and of the open documents' texts, the reduction both sides are compared in, the re-check
// before trashing and the move to the Trash. Display-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tovra {

class Defaults;
class MainQueue;
class MarkdownDocument;

namespace ImageCleanup {

/// What one scan may take on.
struct Limits {
    /// Directory entries met below the document's folder, at any depth.
    std::size_t entries = 20'000;
    /// The sum of the sizes of the files read.
    std::uint64_t budget = 536'870'912;
    /// The bytes read first to tell text from binary data.
    std::size_t head = 8'192;
};

/// Why a folder is not cleaned or a scan ended.
struct Failure {
    enum class Kind {
        outside,     // the images folder is no true subfolder of the document's folder (path: it)
        unreadable,  // an item below the document's folder cannot be read (path: it)
        noFolder,    // the images folder lies inside but does not exist (path: it)
        untitled,    // the document has no file
        tooMany,     // more entries or more bytes than one scan takes
        other,       // a file-system error (path: the item, description: what failed)
    };
    Kind kind = Kind::other;
    std::filesystem::path path{};
    std::string description{};
};

/// The images folder to clean (links resolved), or why none is.
using Folder = std::variant<std::filesystem::path, Failure>;

/// The images folder of `document` when it is a real subfolder of the document's folder that
/// exists and is no symbolic link; paths compare case-sensitively. Main thread.
Folder folder(const Defaults& defaults, MarkdownDocument& document);

/// The unused images of a scan, sorted by name, or why there are none to offer.
struct Scan {
    std::vector<std::filesystem::path> unused;
    std::optional<Failure> failure;
};

/// How a scan runs beyond its arguments; tests make the limits small and count the reads.
struct Options {
    Limits limits{};
    /// Called with every file whose text is read past its head (on the scan's thread).
    std::function<void(const std::filesystem::path&)> onRead{};
};

/// The open documents, in order.
using OpenDocuments = std::function<std::vector<std::shared_ptr<MarkdownDocument>>()>;

/// The current text (unsaved edits included) of every open document, in order.
std::vector<std::string> openTexts(const OpenDocuments& openDocuments);

/// Scans `images`, the folder `folder` gave for `document`: an edited document is autosaved
/// first (its outcome not examined), the open documents' texts are taken, and the scan runs on
/// a thread of its own. `done` runs later on `main`, never inside this call.
void unused(const std::filesystem::path& images, MarkdownDocument& document, const OpenDocuments& openDocuments,
            const MainQueue& main, std::function<void(Scan)> done, Options options = {});

/// The images of `images` (one level, regular files with an image's extension, hidden ones
/// too) that neither a symbolic link below `root` points at nor any text below `root` or in
/// `open` names by its skeleton. Nothing below `root` is read when there is no candidate. Any
/// thread; touches no document.
Scan scan(const std::filesystem::path& images, const std::filesystem::path& root, const std::vector<std::string>& open,
          const Options& options = {});

/// The texts to search in `file` of `size` bytes: none for a binary image, audiovisual,
/// archive, PDF, font or executable file (costing nothing), else its decoding, and for binary
/// data also its UTF-16 readings. Adds `size` to `budget`. Throws Failure (unreadable, tooMany).
std::vector<std::string> text(const std::filesystem::path& file, std::uint64_t size, std::uint64_t& budget,
                              const Options& options = {});

/// The ASCII letters and digits of `text`, composed and lowercased, without percent escapes
/// and character references: "My Photo (2).PNG" gives "myphoto2png".
std::string skeleton(std::string_view text);
/// The skeleton of `text` and, after a line break, of its unescaped and percent-decoded form.
std::string searchable(std::string_view text);

/// The title and message the clean-up shows for `failure`.
std::pair<std::string, std::string> describe(const Failure& failure);

/// Those of `images` whose skeleton occurs in none of `texts` (the open documents' texts), in
/// the order given.
std::vector<std::filesystem::path> stillUnused(const std::vector<std::filesystem::path>& images,
                                               const std::vector<std::string>& texts);

/// Moves a file away; why it could not, or nothing.
using Mover = std::function<std::optional<std::string>(const std::filesystem::path& file)>;
/// The move to the user's Trash.
std::optional<std::string> moveToTrash(const std::filesystem::path& file);

struct TrashFailure {
    std::filesystem::path file;
    std::string description;
};
/// Moves each of `files` with `mover`, going on past failures; the failures in input order.
/// No undo: the Trash is the way back.
std::vector<TrashFailure> trash(const std::vector<std::filesystem::path>& files, const Mover& mover = moveToTrash);

}  // namespace ImageCleanup
}  // namespace tovra
