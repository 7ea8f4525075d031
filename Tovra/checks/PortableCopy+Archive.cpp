// PortableCopy+Archive.cpp - the ZIP archive of the assembled folder, written in process: deflate,
// UTF-8 names relative to the folder, one entry per file in a sorted walk, and nothing else.
#include "checks/PortableCopyParts.hpp"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "checks/ArchiveLibrary.hpp"
#include "platform/CHandle.hpp"
#include "platform/FolderWalk.hpp"

namespace tovra::PortableCopy::detail {

namespace {

void freeArchive(struct archive* archive) { archiveLibrary().write_free(archive); }
void freeEntry(struct archive_entry* entry) { archiveLibrary().entry_free(entry); }

using Archive = CHandle<struct archive, freeArchive>;
using ArchiveEntry = CHandle<struct archive_entry, freeEntry>;

// Larger blocks than the writer's 10 KiB spare most of its write calls.
constexpr int kBlockBytes = 1 << 20;
constexpr std::size_t kReadBytes = 1 << 20;

[[noreturn]] void archiveFailed() { throw CheckFailure(CheckFailure::Case::invalidOutput); }

/// Makes `name` the character set of the calling thread until destroyed.
class ThreadLocale {
public:
    explicit ThreadLocale(const char* name) : locale_(::newlocale(LC_CTYPE_MASK, name, nullptr)) {
        if (!locale_) archiveFailed();
        before_ = ::uselocale(locale_);
    }
    ~ThreadLocale() {
        ::uselocale(before_);
        ::freelocale(locale_);
    }
    ThreadLocale(const ThreadLocale&) = delete;
    ThreadLocale& operator=(const ThreadLocale&) = delete;

private:
    locale_t locale_;
    locale_t before_ = LC_GLOBAL_LOCALE;
};

class ZipWriter {
public:
    ZipWriter(struct archive* archive, GCancellable* cancellable, const Options& options)
        : zip_(archiveLibrary()), archive_(archive), cancellable_(cancellable), options_(options), buffer_(kReadBytes) {}

    /// Adds every file below the folder open as `folderFd`, named after `prefix`.
    void folder(int folderFd, const std::string& prefix) {
        for (const auto& name : sortedNames(folderFd, prefix.empty() ? "Documents" : prefix)) {
            const std::string path = prefix + name;
            struct ::stat st {};
            if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                throw std::system_error(errno, std::generic_category(), path);
            if (S_ISDIR(st.st_mode)) {
                const UniqueFd child = openChildFolder(folderFd, name.c_str());
                if (!child) throw std::system_error(errno, std::generic_category(), path);
                folder(child.get(), path + "/");
            } else if (S_ISREG(st.st_mode)) {
                stopIfCancelled(cancellable_, options_, Checkpoint::archiveEntry);
                file(folderFd, name, path);
            }
        }
    }

private:
    void file(int folderFd, const std::string& name, const std::string& path) {
        const UniqueFd fd(::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd) throw std::system_error(errno, std::generic_category(), path);
        struct ::stat st {};
        if (::fstat(fd.get(), &st) != 0) throw std::system_error(errno, std::generic_category(), path);
        const ArchiveEntry entry(zip_.entry_new());
        if (!entry) archiveFailed();
        // The name's bytes as they are: libarchive's own UTF-8 conversion would recompose a
        // decomposed name.
        zip_.entry_set_pathname(entry.get(), path.c_str());
        zip_.entry_set_filetype(entry.get(), AE_IFREG);
        zip_.entry_set_perm(entry.get(), 0644);
        zip_.entry_set_size(entry.get(), st.st_size);
        zip_.entry_set_mtime(entry.get(), st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        if (zip_.write_header(archive_, entry.get()) != ARCHIVE_OK) archiveFailed();
        std::int64_t left = st.st_size;
        while (left > 0) {
            const ssize_t n = ::read(fd.get(), buffer_.data(), std::min<std::size_t>(buffer_.size(), left));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw std::system_error(errno, std::generic_category(), path);
            // Our own file, made a moment ago: it cannot shrink unless something is badly wrong.
            if (n == 0) archiveFailed();
            if (zip_.write_data(archive_, buffer_.data(), static_cast<std::size_t>(n)) != n) archiveFailed();
            left -= n;
        }
        if (zip_.write_finish_entry(archive_) != ARCHIVE_OK) archiveFailed();
    }

    const ArchiveLibrary& zip_;
    struct archive* archive_;
    GCancellable* cancellable_;
    const Options& options_;
    std::vector<char> buffer_;
};

}  // namespace

void archive(int documentsFd, int temporaryFd, const std::string& name, GCancellable* cancellable,
             const Options& options) {
    // Names are UTF-8 (the plan's paths are), and the writer marks a non-ASCII name as UTF-8 when
    // the character set in use is: so it is made so for this thread alone, whatever the process's.
    const ThreadLocale utf8("C.UTF-8");
    UniqueFd out(::openat(temporaryFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out) throw std::system_error(errno, std::generic_category(), name);
    const ArchiveLibrary& zip = archiveLibrary();
    const Archive archive(zip.write_new());
    if (!archive || zip.write_set_format_zip(archive.get()) != ARCHIVE_OK ||
        zip.write_set_options(archive.get(), "zip:compression=deflate") != ARCHIVE_OK ||
        zip.write_set_bytes_per_block(archive.get(), kBlockBytes) != ARCHIVE_OK ||
        // A ZIP ends where its directory ends: no padding after the last block.
        zip.write_set_bytes_in_last_block(archive.get(), 1) != ARCHIVE_OK ||
        zip.write_open_fd(archive.get(), out.get()) != ARCHIVE_OK)
        archiveFailed();
    ZipWriter(archive.get(), cancellable, options).folder(documentsFd, "");
    if (zip.write_close(archive.get()) != ARCHIVE_OK) archiveFailed();
    if (out.close() != 0) throw std::system_error(errno, std::generic_category(), name);
}

}  // namespace tovra::PortableCopy::detail
