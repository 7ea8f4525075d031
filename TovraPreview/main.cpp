// main.cpp - tovra-preview FILE [-o OUT]: the preview page of a Markdown file, on standard
// output or written whole to OUT; --show FILE: the page in a window; --thumbnail -s SIZE FILE
// OUT: its first page as a PNG, printed from the page, or sketched from the Markdown where
// there is no display. Each runs its steps from the main loop: collect, draw the diagrams,
// build the page, then write, show or print it.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <libintl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "DiagramPage.hpp"
#include "InlineImages.hpp"
#include "LockedView.hpp"
#include "PageSketch.hpp"
#include "PreviewFolders.hpp"
#include "PreviewProvider.hpp"
#include "PreviewWindow.hpp"
#include "Thumbnail.hpp"
#include "platform/PathNames.hpp"
#include "platform/UniqueFd.hpp"
#include "platform/WriteAll.hpp"

namespace fs = std::filesystem;
using namespace tovra;

namespace {

int usage() {
    std::fprintf(stderr, "%s\n", dgettext(preview::kTextDomain, "usage: tovra-preview FILE [-o OUT]"));
    std::fprintf(stderr, "%s\n", dgettext(preview::kTextDomain, "       tovra-preview --show FILE"));
    std::fprintf(stderr, "%s\n", dgettext(preview::kTextDomain, "       tovra-preview --thumbnail -s SIZE FILE OUT"));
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

// Also through a link or a second name: writing the output must never replace the note.
bool sameFile(const fs::path& a, const fs::path& b) {
    struct ::stat first {};
    struct ::stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// A page or a thumbnail shows nothing to anyone, yet GTK and the web process's sandbox each ask
// the session bus for the accessibility bus and wait while D-Bus starts it (up to 25 s): the
// slow first run of a session. GTK's accessibility goes off, and the sandbox is given an address
// at once; its proxy lets through only the accessibility registry's calls.
void leaveAccessibilityAlone() {
    g_setenv("GTK_A11Y", "none", TRUE);
    const char* session = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (session && *session) g_setenv("AT_SPI_BUS_ADDRESS", session, FALSE);
}

const char* timeoutMessage = "";

int sketchThumbnail(const fs::path& file, int size, const fs::path& out) {
    preview::FileText read;
    try {
        read = preview::PreviewProvider::textOf(file);
    } catch (const std::system_error& error) {
        return fail(file, error.code().value());
    }
    if (!read.whole) read.text = preview::PreviewProvider::cut(read.text);
    const fs::path folder = fs::absolute(file).parent_path();
    const std::string error =
        preview::drawPageSketch(read.text, folder, preview::rootFolder(read.text, folder), size, out);
    if (error.empty()) return 0;
    std::fprintf(stderr, "tovra-preview: %s\n", error.c_str());
    return 1;
}

enum class Mode { Page, Show, Thumbnail };

struct Run {
    GMainLoop* loop = nullptr;
    int status = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    bindtextdomain(preview::kTextDomain, preview::localeDir().c_str());
    bind_textdomain_codeset(preview::kTextDomain, "UTF-8");
    Mode mode = Mode::Page;
    fs::path file;
    fs::path out;
    int size = 0;
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-o") {
            if (++i >= argc || !out.empty()) return usage();
            out = argv[i];
        } else if (argument == "-s") {
            if (++i >= argc || size != 0) return usage();
            char* end = nullptr;
            const long asked = std::strtol(argv[i], &end, 10);
            if (*argv[i] == '\0' || *end != '\0' || asked < 1 || asked > 4096) return usage();
            size = static_cast<int>(asked);
        } else if (argument == "--show" || argument == "--thumbnail") {
            if (mode != Mode::Page) return usage();
            mode = argument == "--show" ? Mode::Show : Mode::Thumbnail;
        } else if (argument == "--") {
            for (++i; i < argc; ++i) operands.emplace_back(argv[i]);
        } else if (argument.starts_with('-') && argument.size() > 1) {
            return usage();
        } else {
            operands.emplace_back(argument);
        }
    }
    switch (mode) {
    case Mode::Page:
        if (operands.size() != 1 || size != 0) return usage();
        file = operands[0];
        break;
    case Mode::Show:
        if (operands.size() != 1 || size != 0 || !out.empty()) return usage();
        file = operands[0];
        break;
    case Mode::Thumbnail:
        if (operands.size() != 2 || size == 0 || !out.empty()) return usage();
        file = operands[0];
        out = operands[1];
        break;
    }

    if (!out.empty() && sameFile(file, out)) {
        std::fprintf(stderr, "tovra-preview: %s: %s\n", displayPath(out).c_str(),
                     dgettext(preview::kTextDomain, "the output would replace the note"));
        return 1;
    }

    if (mode == Mode::Thumbnail) {
        // Thumbnail services wait for a thumbnailer only so long; a note that takes longer
        // keeps the file manager's icon rather than holding up the others.
        static const std::string timedOut =
            std::string("tovra-preview: ") + dgettext(preview::kTextDomain, "the thumbnail took too long") + "\n";
        timeoutMessage = timedOut.c_str();
        std::signal(SIGALRM, [](int) {
            const ssize_t ignored = ::write(STDERR_FILENO, timeoutMessage, std::strlen(timeoutMessage));
            (void)ignored;
            ::_exit(1);
        });
        std::chrono::milliseconds limit = preview::kThumbnailTimeLimit;
        // Tests shorten it.
        if (const char* asked = g_getenv("TOVRA_THUMBNAIL_TIME_LIMIT_MS"); asked && std::atoi(asked) > 0)
            limit = std::chrono::milliseconds(std::atoi(asked));
        struct ::itimerval timer {};
        timer.it_value.tv_sec = static_cast<time_t>(limit.count() / 1000);
        timer.it_value.tv_usec = static_cast<suseconds_t>(limit.count() % 1000 * 1000);
        ::setitimer(ITIMER_REAL, &timer, nullptr);
        // Printing goes only to a file; no printer is looked for.
        g_setenv("GTK_PRINT_BACKENDS", "file", TRUE);
    }
    if (mode != Mode::Show) leaveAccessibilityAlone();
    // The window needs a display. Without one (as thumbnail services run thumbnailers) the
    // thumbnail is sketched from the Markdown, and a page has its diagrams left undrawn.
    const bool display = gtk_init_check();
    if (mode == Mode::Thumbnail && !display) return sketchThumbnail(file, size, out);
    if (mode != Mode::Page && !display) {
        std::fprintf(stderr, "tovra-preview: %s\n", dgettext(preview::kTextDomain, "cannot open the display"));
        return 1;
    }
    if (display) preview::prepareWebViews();

    const preview::PreviewProvider provider({preview::previewDir(), preview::webDir()});
    const fs::path webDir = preview::webDir();
    Run run;
    run.loop = g_main_loop_new(nullptr, FALSE);
    auto quit = [&run](int status) {
        run.status = status;
        g_main_loop_quit(run.loop);
    };
    auto draw = [&webDir](std::vector<std::string> sources, std::function<void(preview::DrawnDiagrams)> done) {
        preview::DiagramPage::render(std::move(sources), webDir, std::move(done));
    };
    auto withPage = [&](std::string page) {
        switch (mode) {
        case Mode::Page:
            if (!out.empty()) return quit(writeWhole(out, page));
            if (!writeAll(STDOUT_FILENO, page)) return quit(fail("standard output", errno));
            return quit(0);
        case Mode::Show:
            return preview::showPreviewWindow(preview::PreviewProvider::title(file), page, [&](bool shown) {
                if (!shown) std::fprintf(stderr, "tovra-preview: %s\n", dgettext(preview::kTextDomain, "cannot show the preview"));
                quit(shown ? 0 : 1);
            });
        case Mode::Thumbnail:
            return preview::makeThumbnail(std::move(page), size, out, [&](std::string error) {
                if (error.empty()) return quit(0);
                std::fprintf(stderr, "tovra-preview: %s\n", error.c_str());
                quit(1);
            });
        }
    };
    struct Start {
        std::function<void()> step;
    } start{[&] {
        try {
            provider.providePreview(file, draw, withPage);
        } catch (const std::system_error& error) {
            quit(fail(file, error.code().value()));
        }
    }};
    g_idle_add_once([](gpointer data) { static_cast<Start*>(data)->step(); }, &start);
    g_main_loop_run(run.loop);
    g_main_loop_unref(run.loop);
    return run.status;
}
