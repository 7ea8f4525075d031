// main.cpp - tovra-preview FILE [-o OUT]: the preview page of a Markdown file, on standard
// output or written whole to OUT.
#include <fcntl.h>
#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "PreviewFolders.hpp"
#include "PreviewProvider.hpp"
#include "platform/PathNames.hpp"
#include "platform/UniqueFd.hpp"
#include "platform/WriteAll.hpp"

namespace fs = std::filesystem;
using namespace tovra;

namespace {

int usage() {
    std::fprintf(stderr, "%s\n", dgettext(preview::kTextDomain, "usage: tovra-preview FILE [-o OUT]"));
    return 2;
}

int fail(const fs::path& file, int error) {
    std::fprintf(stderr, "tovra-preview: %s: %s\n", displayPath(file).c_str(), std::strerror(error));
    return 1;
}

// Through a temporary sibling and a rename, so that OUT is never seen half written. A link
// is followed first: its target gets the page, and the link stays.
int writeWhole(const fs::path& given, std::string_view page) {
    std::error_code error_code;
    fs::path out = given;
    if (fs::is_symlink(given, error_code)) {
        const fs::path target = fs::weakly_canonical(given, error_code);
        if (!error_code) out = target;
    }
    const fs::path folder = out.has_parent_path() ? out.parent_path() : fs::path(".");
    std::string name = (folder / ("." + out.filename().string() + ".XXXXXX")).string();
    UniqueFd fd(::mkstemp(name.data()));
    if (!fd) return fail(out, errno);
    struct ::stat existing {};
    mode_t mode = 0;
    if (::stat(out.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    int error = 0;
    if (::fchmod(fd.get(), mode) != 0 || !writeAll(fd.get(), page) || ::fsync(fd.get()) != 0) error = errno;
    if (fd.close() != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(name.c_str(), out.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(name.c_str());
        return fail(out, error);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    bindtextdomain(preview::kTextDomain, preview::localeDir().c_str());
    bind_textdomain_codeset(preview::kTextDomain, "UTF-8");
    fs::path file;
    fs::path out;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-o") {
            if (++i >= argc || !out.empty()) return usage();
            out = argv[i];
        } else if (argument == "--") {
            if (++i >= argc || !file.empty()) return usage();
            file = argv[i];
        } else if (argument.starts_with('-') && argument.size() > 1) {
            return usage();
        } else {
            if (!file.empty()) return usage();
            file = argument;
        }
    }
    if (file.empty()) return usage();

    std::string page;
    try {
        const preview::PreviewProvider provider({preview::previewDir(), preview::webDir()});
        page = provider.providePreview(file);
    } catch (const std::system_error& error) {
        return fail(file, error.code().value());
    }
    if (!out.empty()) return writeWhole(out, page);
    if (!writeAll(STDOUT_FILENO, page)) return fail("standard output", errno);
    return 0;
}
