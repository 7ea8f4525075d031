// ArchiveLibrary.cpp - libarchive opened with dlopen, once.
#include "checks/ArchiveLibrary.hpp"

#include <mutex>

#include "platform/DynamicLibrary.hpp"

namespace tovra {
namespace {

// The name the headers' library is installed under.
constexpr const char* kLibrary = "libarchive.so.13";

// Takes the place of archive_write_new when the library can't be used. It has the same signature,
// and its null result is what libarchive itself returns when it can't create a writer, so callers
// need only one check.
struct archive* missing() { return nullptr; }

// All or nothing: the filled table is returned only when complete() agrees.
ArchiveLibrary open() {
    DynamicLibrary opened(kLibrary);
    ArchiveLibrary found{};
    opened.bind(found.write_new, "archive_write_new");
    opened.bind(found.write_free, "archive_write_free");
    opened.bind(found.write_set_format_zip, "archive_write_set_format_zip");
    opened.bind(found.write_set_options, "archive_write_set_options");
    opened.bind(found.write_set_bytes_per_block, "archive_write_set_bytes_per_block");
    opened.bind(found.write_set_bytes_in_last_block, "archive_write_set_bytes_in_last_block");
    opened.bind(found.write_open_fd, "archive_write_open_fd");
    opened.bind(found.write_header, "archive_write_header");
    opened.bind(found.write_data, "archive_write_data");
    opened.bind(found.write_finish_entry, "archive_write_finish_entry");
    opened.bind(found.write_close, "archive_write_close");
    opened.bind(found.entry_new, "archive_entry_new");
    opened.bind(found.entry_free, "archive_entry_free");
    opened.bind(found.entry_set_pathname, "archive_entry_set_pathname");
    opened.bind(found.entry_set_filetype, "archive_entry_set_filetype");
    opened.bind(found.entry_set_perm, "archive_entry_set_perm");
    opened.bind(found.entry_set_size, "archive_entry_set_size");
    opened.bind(found.entry_set_mtime, "archive_entry_set_mtime");
    if (opened.complete()) return found;
    // A fresh table, so no pointer bound above leaks out of a partial load. Every field but
    // write_new stays null, and a caller must stop when write_new gives null.
    ArchiveLibrary none{};
    none.write_new = missing;
    return none;
}

}  // namespace

// call_once makes concurrent first callers wait for one open(). A failed load is kept as well:
// later calls get the same table without trying again.
const ArchiveLibrary& archiveLibrary() {
    static std::once_flag once;
    static ArchiveLibrary library;
    std::call_once(once, [] { library = open(); });
    return library;
}

}  // namespace tovra
