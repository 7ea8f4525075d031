// AssetStore.cpp
#include "assets/AssetStore.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "assets/Assets.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"
#include "platform/ReadFile.hpp"
#include "shell/Localization.hpp"
#include "storage/AtomicFile.hpp"
#include "storage/DataFolder.hpp"

namespace fs = std::filesystem;

namespace tovra {
namespace {

// Stores image bytes under the first name that is free or already holds the same bytes. A store
// call settles the folder on the calling thread; the queue then runs the supplier and writes, and
// the result travels back through the main queue to the callback. The variant for shared documents
// only wraps that callback to add the link reference. The write itself uses no member state and
// copes with names that other writers take between its check and its own attempt.
constexpr std::size_t kMaxNameBytes = 255;

// The candidate for try `i`: the name itself first, then "base-i.ext", with the base cut (between
// characters) so the name still fits the file system.
std::string candidate(std::string_view base, std::string_view extension, std::size_t i) {
    // The first try is not shortened, so the name has to fit the limit already.
    if (i == 1) return extension.empty() ? std::string(base) : std::string(base) + "." + std::string(extension);
    std::string suffix = "-" + std::to_string(i);
    if (!extension.empty()) suffix += "." + std::string(extension);
    // With a base of 251 bytes and "png", try 2 has the suffix "-2.png" of 6 bytes, so the base is
    // cut to 249. The second condition keeps the subtraction below from wrapping around.
    if (base.size() + suffix.size() > kMaxNameBytes && suffix.size() < kMaxNameBytes) {
        std::size_t cut = kMaxNameBytes - suffix.size();
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
        base = base.substr(0, cut);
    }
    return std::string(base) + suffix;
}

// True when `file` is a regular file holding exactly `bytes`. Read, not mapped: a mapped file
// that another program truncates would end the process with SIGBUS.
bool holds(const fs::path& file, const struct stat& st, std::string_view bytes) {
    // The caller's lstat data describes a link itself, so a symbolic link never counts as a match.
    // Comparing sizes first avoids reading most files that differ.
    if (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) != bytes.size()) return false;
    ReadOptions options;
    // The file may have changed since the lstat: a link put in its place is not followed, and the
    // limit bounds the read if it grew.
    options.noFollow = true;
    options.limit = bytes.size();
    const auto content = readFile(file, options);
    return content && *content == bytes;
}

AppError saveError(std::error_code code, std::string_view name, const fs::path& path) {
    return AppError::fromErrno(code.value(),
                               Localization::format("The file “%@” couldn’t be saved.", {validUtf8(name)}), path);
}

}  // namespace

AssetStore::AssetStore(const Defaults& defaults, const MainQueue& main)
    : AssetStore(defaults, main, appDataDir() / "Untitled Assets") {}

AssetStore::AssetStore(const Defaults& defaults, const MainQueue& main, fs::path holdRoot)
    : defaults_(defaults), main_(main), holdRoot_(std::move(holdRoot)) {}

fs::path AssetStore::folderFor(MarkdownDocument& document) const {
    const auto& file = document.filePath();
    return file ? Assets::folderFor(defaults_, document, *file) : holdRoot_ / document.holdId();
}

void AssetStore::storeFile(Supplier supplier, std::string name, MarkdownDocument& document, Done done) {
    // The folder is worked out here, in the capture, so the queue never touches the document. A
    // save after this point does not redirect the write.
    queue_.async([supplier = std::move(supplier), name = std::move(name), folder = folderFor(document),
                  done = std::move(done), &main = main_]() mutable {
        SuppliedBytes supplied = supplier();
        StoredFile result = supplied.error ? StoredFile{{}, std::move(supplied.error), {}}
                                           : write(supplied.bytes, name, folder);
        main.post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    });
}

void AssetStore::store(Supplier supplier, std::string name, const std::shared_ptr<MarkdownDocument>& document,
                       Done done) {
    // The weak pointer keeps a pending write from prolonging the document's life; the starting
    // path is copied for the case that it is gone.
    storeFile(std::move(supplier), std::move(name), *document,
              [&defaults = defaults_, weak = std::weak_ptr(document), start = document->filePath(),
               done = std::move(done)](StoredFile result) {
                  if (result.ok()) {
                      const auto alive = weak.lock();
                      result.reference = Assets::reference(defaults, result.file, alive ? alive->filePath() : start);
                  }
                  done(std::move(result));
              });
}

StoredFile AssetStore::write(std::string_view bytes, std::string_view name, const fs::path& folder) {
    std::error_code made;
    // A folder that already exists is no error here, so repeated stores pass straight through.
    fs::create_directories(folder, made);
    if (made) {
        return {{}, AppError::fromErrno(made.value(),
                                        Localization::format("The folder “%@” couldn’t be created.",
                                                             {displayBaseName(folder)}),
                                        folder)};
    }
    // The last extension, as a file name has it: none for "README" or a name that ends in ".".
    const auto dot = name.rfind('.');
    // A leading dot starts no extension: ".png" is all base, while "a.b.png" splits into "a.b" and
    // "png".
    const bool hasExtension = dot != std::string_view::npos && dot > 0 && dot + 1 < name.size();
    const std::string_view base = hasExtension ? name.substr(0, dot) : name;
    const std::string_view extension = hasExtension ? name.substr(dot + 1) : std::string_view{};

    AtomicFile::Options options;
    // Makes the write fail with file_exists when the name is taken, which the loop depends on to
    // move on.
    options.replace = false;
    // If shot.png holds other bytes and shot-2.png the same ones, the second round returns
    // shot-2.png and writes nothing.
    for (std::size_t i = 1;; ++i) {
        const fs::path target = folder / candidate(base, extension, i);
        struct stat st {};
        // lstat also sees a dangling link, so such a name counts as taken. If lstat fails for
        // another reason, the write below reports the error.
        if (::lstat(target.c_str(), &st) == 0) {
            if (holds(target, st, bytes)) return {target, std::nullopt};
            continue;
        }
        const auto failed = AtomicFile::write(target, bytes, options);
        if (!failed) return {target, std::nullopt};
        if (failed->code != std::errc::file_exists) return {{}, saveError(failed->code, name, target)};
        // Another writer took the name meanwhile, whole: it may hold the same bytes.
        if (::lstat(target.c_str(), &st) == 0 && holds(target, st, bytes)) return {target, std::nullopt};
    }
}

}  // namespace tovra
