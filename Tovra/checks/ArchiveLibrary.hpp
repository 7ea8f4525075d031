// ArchiveLibrary.hpp - libarchive's ZIP writer, opened when a portable copy is first archived.
#pragma once

#include <archive.h>
#include <archive_entry.h>

namespace tovra {

/// The libarchive functions a portable copy uses, from the library opened by the first ZIP
/// written: a launch that writes none neither maps it nor waits for it before its first window.
struct ArchiveLibrary {
    decltype(&archive_write_new) write_new;
    decltype(&archive_write_free) write_free;
    decltype(&archive_write_set_format_zip) write_set_format_zip;
    decltype(&archive_write_set_options) write_set_options;
    decltype(&archive_write_set_bytes_per_block) write_set_bytes_per_block;
    decltype(&archive_write_set_bytes_in_last_block) write_set_bytes_in_last_block;
    decltype(&archive_write_open_fd) write_open_fd;
    decltype(&archive_write_header) write_header;
    decltype(&archive_write_data) write_data;
    decltype(&archive_write_finish_entry) write_finish_entry;
    decltype(&archive_write_close) write_close;
    decltype(&archive_entry_new) entry_new;
    decltype(&archive_entry_free) entry_free;
    decltype(&archive_entry_set_pathname) entry_set_pathname;
    decltype(&archive_entry_set_filetype) entry_set_filetype;
    decltype(&archive_entry_set_perm) entry_set_perm;
    decltype(&archive_entry_set_size) entry_set_size;
    decltype(&archive_entry_set_mtime) entry_set_mtime;
};

/// The library, opened by the first call. Without it no archive is made (write_new gives
/// none), so the other functions are never reached.
const ArchiveLibrary& archiveLibrary();

}  // namespace tovra
