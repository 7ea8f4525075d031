// The real tovra-preview run from outside on fixture notes, with the real ql.js and math worker
// of the built editor page.
#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

using tovra::test::TempDir;
namespace fs = std::filesystem;

namespace {

// What one run of the program leaves behind, as run() collects it: the exit code and the full text
// of both output streams. The status stays -1 when the program could not be started or was ended
// by a signal, so a test that expects 0, 1 or 2 cannot pass on a run that never finished normally.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// A one-pixel PNG.
const std::string kDot(
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9c"
    "c\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d\0\0\0\0IEND\xae" "B`\x82",
    70);

// One note with each feature the page test looks for: front matter whose title needs escaping,
// inline and display math, a column aligned right by "-----:", and a picture. The picture's path
// is relative to the note, so kDot has to be written to pics/ beside it.
constexpr const char* kNote = R"(---
title: Trip & notes
tags: travel
---
# Costs

The area is $\pi r^2$ and

$$
E = mc^2
$$

| Item | Cost |
|------|-----:|
| Tea  | 3 |

![a dot](pics/dot.png)
)";

// googletest builds a new fixture object for each test, so each one starts with its own empty home
// and no settings left by another.
class PreviewProgram : public ::testing::Test {
protected:
    TempDir home;

    // The program with a private home and settings; `env` adds or (with an empty value) removes.
    Outcome run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) const {
        // No G_SPAWN_SEARCH_PATH is passed below, so this first word is run as a path and not
        // looked up in PATH. The vector was taken by value, which leaves the caller's arguments as
        // they were.
        args.insert(args.begin(), TOVRA_PREVIEW_PROGRAM);
        // A copy of the test's own environment; changing it does not touch this process. The copy
        // belongs to run() and is freed with g_strfreev once the program has ended.
        gchar** envp = g_get_environ();
        // An empty value here means that the variable is removed, not set to an empty string. That
        // keeps settings, folders and a display of the developer's session from reaching the
        // program.
        std::map<std::string, std::string> all = {{"HOME", home.path().string()},
                                                  {"XDG_CONFIG_HOME", (home / "config").string()},
                                                  {"TOVRA_PREVIEW_DIR", ""},
                                                  {"TOVRA_LOCALE_DIR", ""},
                                                  {"LC_ALL", "C.UTF-8"},
                                                  {"LANGUAGE", ""},
                                                  {"TOVRA_WEB_DIR", ""},
                                                  // No display: nothing here draws.
                                                  {"DISPLAY", ""},
                                                  {"WAYLAND_DISPLAY", ""}};
        // The caller's entries replace the defaults before anything is applied: {"LANGUAGE", "de"}
        // overwrites the empty entry, so the variable is set instead of removed.
        for (const auto& [key, value] : env) all[key] = value;
        // Both GLib calls take over the list and return the one to use from then on, so the result
        // has to be stored back each time.
        for (const auto& [key, value] : all)
            envp = value.empty() ? g_environ_unsetenv(envp, key.c_str()) : g_environ_setenv(envp, key.c_str(), value.c_str(), TRUE);
        // These pointers lead into the strings of `args`, which must therefore stay unchanged
        // until the spawn has returned. The null pointer at the end marks the end of the list for
        // GLib.
        std::vector<gchar*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        Outcome result;
        gchar* out = nullptr;
        gchar* err = nullptr;
        gint status = 0;
        GError* error = nullptr;
        // Blocks until the program has ended and both streams are read to their end. `status`
        // receives the raw wait status, not the exit code.
        const gboolean spawned = g_spawn_sync(nullptr, argv.data(), envp, GSpawnFlags(0), nullptr, nullptr, &out, &err,
                                              &status, &error);
        g_strfreev(envp);
        if (!spawned) {
            // The test is marked as failed here, and the returned Outcome still has status -1 and
            // empty texts. GLib sets `error` whenever it returns FALSE, so reading its message is
            // valid.
            ADD_FAILURE() << error->message;
            g_clear_error(&error);
            return result;
        }
        result.out = out ? out : "";
        result.err = err ? err : "";
        g_free(out);
        g_free(err);
        // On Linux an exit with code 1 arrives as the raw value 256, which WEXITSTATUS turns back
        // into 1. After a signal there is no exit code, hence the -1.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }
};

}  // namespace

TEST_F(PreviewProgram, RendersANoteIntoOneStandalonePage) {
    const fs::path note = home.write("notes/trip.md", kNote);
    home.write("notes/pics/dot.png", kDot);
    const Outcome r = run({note.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& page = r.out;
    EXPECT_TRUE(page.starts_with("<!doctype html>")) << page.substr(0, 200);
    // The page's title comes from the file name trip.md; the front matter's own title, "Trip &
    // notes", appears only in the table checked next.
    EXPECT_NE(page.find("<title>trip</title>"), std::string::npos);
    EXPECT_NE(page.find("<table class=\"ql-front-matter\"><tr><th>title</th><td><pre>Trip &amp; notes</pre>"),
              std::string::npos);
    EXPECT_NE(page.find("<span class=\"md-math\"><svg"), std::string::npos);
    EXPECT_NE(page.find("<span class=\"md-math md-math-display\"><svg"), std::string::npos);
    // The formulas must have been replaced by their SVG, not merely accompanied by it: no TeX
    // source with its dollar sign may remain.
    EXPECT_EQ(page.find("$\\pi"), std::string::npos);
    EXPECT_NE(page.find("<th style=\"text-align:right\">Cost</th>"), std::string::npos);
    // The expected data URI is built from the same bytes that were written as the picture. kDot
    // contains NUL bytes, so its size is passed along instead of being measured as a C string.
    gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(kDot.data()), kDot.size());
    EXPECT_NE(page.find(std::string("<img src=\"data:image/png;base64,") + base64 + "\" alt=\"a dot\">"), std::string::npos);
    g_free(base64);
    EXPECT_NE(page.find(".ql-dark { display: none; }"), std::string::npos);
    // Nothing is loaded from anywhere.
    EXPECT_EQ(page.find("http://"), std::string::npos);
    // The search covers the whole text, so even a namespace address inside an SVG would fail here,
    // not just a link or a script source.
    EXPECT_EQ(page.find("https://"), std::string::npos);
}

TEST_F(PreviewProgram, ReadsTheSwitchesOfTheSettingsFile) {
    const fs::path note = home.write("notes/m.md", "Cost $x$ and www.example.com\n");
    // run() points XDG_CONFIG_HOME at home/config, so this is the settings file the program finds.
    // With both switches off, the dollar signs stay text and the www address gets no link.
    tovra::test::writeFile(home / "config" / "tovra" / "settings.json", R"({"inlineMath": false, "autoLinks": false})");
    const Outcome r = run({note.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("<p>Cost $x$ and www.example.com</p>"), std::string::npos) << r.out;
}

TEST_F(PreviewProgram, WritesTheWholePageToTheOutputFile) {
    const fs::path note = home.write("notes/a.md", "# Hello\n");
    const fs::path out = home / "out" / "a.html";
    fs::create_directories(out.parent_path());
    // The page on standard output serves as the reference. The second run must put exactly the
    // same bytes into the file and nothing on standard output.
    const Outcome first = run({note.string()});
    const Outcome r = run({note.string(), "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(tovra::test::fileText(out), first.out);
    // Only the page is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.parent_path()), fs::directory_iterator()), 1);
    struct ::stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IRUSR, 0u);

    // Through a link, the target gets the page and the link stays.
    const fs::path link = home.symlink(out.string(), "link.html");
    // The file already holds the right page from the run above. Without other content in it first,
    // a run that wrote nothing through the link would go unnoticed.
    tovra::test::writeFile(out, "old");
    ASSERT_EQ(run({note.string(), "-o", link.string()}).status, 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(tovra::test::fileText(out), first.out);
}

TEST_F(PreviewProgram, NeverWritesOverTheNote) {
    const fs::path note = home.write("notes/a.md", "# Hello\n");
    const fs::path link = home.symlink(note.string(), "link.md");
    const fs::path second = home / "second.md";
    // A hard link is a second name for the same file with no link to resolve, so comparing paths,
    // even resolved ones, would not reveal that it is the note.
    fs::create_hard_link(note, second);
    const struct {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"the same path", {note.string(), "-o", note.string()}},
        {"through a link", {note.string(), "-o", link.string()}},
        {"read through a link", {link.string(), "-o", note.string()}},
        {"a second name", {note.string(), "-o", second.string()}},
        {"a thumbnail", {"--thumbnail", "-s", "64", note.string(), link.string()}},
    };
    // All cases share one note, and its text is compared after each run, so damage is reported
    // under the case that caused it. Status 1 sets these refusals apart from a wrong command line,
    // which gives 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("the output would replace the note"), std::string::npos) << r.err;
        EXPECT_EQ(tovra::test::fileText(note), "# Hello\n");
        EXPECT_TRUE(fs::is_symlink(link));
    }
    // The links lie outside the note's folder, so the note is the only entry expected there. A
    // temporary file left by a refused run would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(note.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(PreviewProgram, WithoutItsRendererGivesThePlainPage) {
    const fs::path note = home.write("notes/R&D.md", "a < b & c\n");
    // An empty folder in place of the renderer's makes the program fall back to the escaped source
    // text. That still counts as success: status 0 and a complete page. The "&" of the file name
    // stays as it is in the title, while the one in the body becomes "&amp;".
    const Outcome r = run({note.string()}, {{"TOVRA_PREVIEW_DIR", home.mkdir("empty").string()}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("<!doctype html><html><head><meta charset=\"utf-8\"><title>R&D</title><style>\n"));
    EXPECT_TRUE(r.out.ends_with("<pre>a &lt; b &amp; c\n</pre></article></body></html>"));
}

TEST_F(PreviewProgram, SpeaksTheUsersLanguage) {
    // The run of 600000 letters makes the file too long to be shown whole. The text is cut at its
    // last blank line, which removes the unfinished second paragraph: only "first" remains,
    // followed by a rule and the notice.
    const fs::path note = home.write("notes/long.md", "first\n\n" + std::string(600000, 'a'));
    const Outcome german = run({note.string()}, {{"LANGUAGE", "de"}});
    ASSERT_EQ(german.status, 0) << german.err;
    EXPECT_NE(german.out.find("<em>Die Vorschau zeigt den Anfang der Datei. Öffnen Sie sie in Tovra, um sie ganz zu sehen.</em>"),
              std::string::npos);
    const Outcome english = run({note.string()});
    EXPECT_NE(english.out.find("<p>first</p>\n<hr>\n<p><em>The preview shows the beginning of the file. Open it in Tovra for all "
                               "of it.</em></p>"),
              std::string::npos);
    // Without a file the program prints its usage to the error stream, and that text is translated
    // too.
    EXPECT_NE(run({}, {{"LANGUAGE", "de"}}).err.find("Aufruf: tovra-preview DATEI [-o AUSGABE]"), std::string::npos);
}

TEST_F(PreviewProgram, FailsWithAMessage) {
    const fs::path fifo = home / "pipe.md";
    // Nothing ever writes to this FIFO, so a program that opened it in blocking mode would hang
    // this test. It has to be refused as "Invalid argument" instead.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Status 1 stands for a file that cannot be read or written, 2 for a command line that makes
    // no sense. The a.md of the usage cases is never created: getting 2 and not 1 shows that the
    // arguments are checked before a file is opened.
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {"missing file", {(home / "missing.md").string()}, 1, "missing.md: No such file or directory"},
        {"a FIFO", {fifo.string()}, 1, "pipe.md: Invalid argument"},
        {"no file", {}, 2, "usage: tovra-preview FILE [-o OUT]"},
        {"two files", {"a.md", "b.md"}, 2, "usage:"},
        {"unknown option", {"-x", "a.md"}, 2, "usage:"},
        {"thumbnail without size", {"--thumbnail", "a.md", "a.png"}, 2, "usage:"},
        {"thumbnail of size 0", {"--thumbnail", "-s", "0", "a.md", "a.png"}, 2, "usage:"},
        {"thumbnail without output", {"--thumbnail", "-s", "128", "a.md"}, 2, "usage:"},
        {"show two files", {"--show", "a.md", "b.md"}, 2, "usage:"},
        {"show and thumbnail", {"--show", "--thumbnail", "a.md"}, 2, "usage:"},
        {"output folder missing", {home.write("n.md", "x").string(), "-o", (home / "no" / "out.html").string()}, 1,
         "out.html: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A failed run must not leave part of a page on standard output, where a caller might take
        // it for the result.
        EXPECT_TRUE(r.out.empty());
    }
}

TEST_F(PreviewProgram, LinksNoLibraryOfTheProject) {
    gchar* out = nullptr;
    gint status = 0;
    const std::string command = std::string("ldd ") + TOVRA_PREVIEW_PROGRAM;
    ASSERT_TRUE(g_spawn_command_line_sync(command.c_str(), &out, nullptr, &status, nullptr));
    const std::string libraries = out ? out : "";
    g_free(out);
    // This also proves that ldd really listed something; on empty output the next check would pass
    // without meaning anything.
    EXPECT_NE(libraries.find("libjavascriptcoregtk-6.0"), std::string::npos) << libraries;
    // For a single file ldd does not print the file's own name, so the program's path cannot
    // match. A library found in a folder with this word in its path would.
    EXPECT_EQ(libraries.find("tovra"), std::string::npos) << libraries;
}

TEST_F(PreviewProgram, WithoutADisplayDiagramsStayUndrawnAndNoWindowOpens) {
    const fs::path note = home.write("notes/d.md", "# Flow\n\n```mermaid\ngraph TD\n  A-->B\n```\n");
    // run() removes DISPLAY and WAYLAND_DISPLAY. The page must still succeed, with the diagram's
    // source left as text and no drawn light copy, whereas --show has nothing to fall back on and
    // ends with 1.
    const Outcome page = run({note.string()});
    ASSERT_EQ(page.status, 0) << page.err;
    EXPECT_TRUE(page.out.starts_with("<!doctype html>"));
    EXPECT_NE(page.out.find("graph TD"), std::string::npos);
    EXPECT_EQ(page.out.find("class=\"ql-light\""), std::string::npos);
    EXPECT_EQ(run({"--show", note.string()}).status, 1);
}

// As a desktop thumbnail service runs a thumbnailer: the entry's Exec line under bwrap, with no
// display, no network, no home, only /usr, the note bound alone and a private /tmp for the PNG.
TEST_F(PreviewProgram, TheThumbnailServiceGetsAPictureOfTheNote) {
    // The command is read from the entry itself, so a change to its Exec line is tested here
    // without a second copy to keep in step.
    GKeyFile* entry = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(entry, TOVRA_PREVIEW_THUMBNAILER, G_KEY_FILE_NONE, nullptr));
    gchar* exec = g_key_file_get_string(entry, "Thumbnailer Entry", "Exec", nullptr);
    g_key_file_free(entry);
    ASSERT_NE(exec, nullptr);
    gint count = 0;
    gchar** words = nullptr;
    // Splits the line by shell quoting rules without running a shell. `count` is needed again
    // below, to cut these words off the end of the bwrap command.
    ASSERT_TRUE(g_shell_parse_argv(exec, &count, &words, nullptr));
    g_free(exec);

    const fs::path note = home.write("notes/trip.md", "# Trip\n\nSome text.\n\n- one\n- two\n");
    // This folder becomes /tmp inside the sandbox, so a picture written there to
    // /tmp/gnome-desktop-thumbnailer.png shows up here under the same file name.
    const fs::path outDir = home.mkdir("service");
    const fs::path bin = fs::path(TOVRA_PREVIEW_PROGRAM).parent_path();
    const std::string input = "/tmp/gnome-desktop-file-to-thumbnail.md";
    const std::string output = "/tmp/gnome-desktop-thumbnailer.png";
    std::vector<std::string> args = {"bwrap", "--ro-bind", "/usr", "/usr", "--ro-bind", "/etc/ld.so.cache",
                                     "/etc/ld.so.cache"};
    // Where /bin, /lib and the like are links into /usr, the sandbox needs the same links:
    // programs name their loader by a path such as /lib64. Only the links that this machine has
    // are made.
    for (const char* merged : {"bin", "lib", "lib64", "sbin"})
        if (fs::is_symlink(fs::path("/") / merged)) args.insert(args.end(), {"--symlink", std::string("usr/") + merged, std::string("/") + merged});
    // The service's /tmp first: a build folder under /tmp is bound over it, not hidden by it.
    args.insert(args.end(), {"--proc", "/proc", "--dev", "/dev", "--chdir", "/", "--setenv", "GIO_USE_VFS", "local",
                             "--unshare-all", "--die-with-parent", "--clearenv", "--setenv", "PATH",
                             bin.string() + ":/usr/bin", "--bind", outDir.string(), "/tmp", "--ro-bind",
                             bin.string(), bin.string(), "--ro-bind", note.string(), input});
    // Fills in the placeholders as the service would: "-s %s %i %o" becomes "-s 256" followed by
    // the two /tmp paths. A placeholder is replaced only when it is a whole word.
    for (gint i = 0; i < count; ++i) {
        const std::string word = words[i];
        args.push_back(word == "%s" ? "256" : word == "%i" ? input : word == "%o" ? output : word);
    }
    g_strfreev(words);

    // Probe the sandbox first: a machine without user namespaces cannot run the service either.
    std::vector<std::string> probe(args.begin(), args.end() - count);
    // The probe keeps every sandbox option and swaps only the last `count` words for a command
    // that does nothing, so a failure comes from bwrap and not from the previewer.
    probe.push_back("/usr/bin/true");
    gint status = -1;
    std::vector<gchar*> probeArgv;
    for (std::string& a : probe) probeArgv.push_back(a.data());
    probeArgv.push_back(nullptr);
    if (!g_spawn_sync(nullptr, probeArgv.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                      nullptr, nullptr, nullptr, &status, nullptr) ||
        !g_spawn_check_wait_status(status, nullptr))
        GTEST_SKIP() << "bwrap cannot make a sandbox here";

    std::vector<gchar*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    gchar* err = nullptr;
    ASSERT_TRUE(g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &err, &status,
                             nullptr));
    const std::string errors = err ? err : "";
    g_free(err);
    // Turns the raw wait status into a yes or no: only a normal exit with code 0 passes. The
    // program's error text is shown otherwise.
    ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr)) << errors;

    const fs::path png = outDir / "gnome-desktop-thumbnailer.png";
    cairo_surface_t* picture = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS) << errors;
    // The size asked for applies to the longer side, which for this page is its height.
    EXPECT_EQ(cairo_image_surface_get_height(picture), 256);
    cairo_surface_destroy(picture);
    // Nothing else is left in the service's folder but the note's mount point, and the
    // program folder's when the build lies under /tmp.
    const bool buildUnderTmp = bin.string().starts_with("/tmp/");
    EXPECT_EQ(std::distance(fs::directory_iterator(outDir), fs::directory_iterator()), buildUnderTmp ? 3 : 2);
}

TEST_F(PreviewProgram, FileManagersFindItsEntries) {
    gchar* err = nullptr;
    gint status = -1;
    const std::string validate = std::string("desktop-file-validate ") + TOVRA_PREVIEW_DESKTOP_ENTRY;
    ASSERT_TRUE(g_spawn_command_line_sync(validate.c_str(), nullptr, &err, &status, nullptr));
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << (err ? err : "");
    g_free(err);

    GKeyFile* desktop = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(desktop, TOVRA_PREVIEW_DESKTOP_ENTRY, G_KEY_FILE_NONE, nullptr));
    gchar* exec = g_key_file_get_string(desktop, "Desktop Entry", "Exec", nullptr);
    // %f stands for a single file, which fits the program: it refuses two files with --show.
    EXPECT_STREQ(exec, "tovra-preview --show %f");
    // NoDisplay keeps the entry out of application menus while file managers can still offer it
    // for opening a note.
    EXPECT_TRUE(g_key_file_get_boolean(desktop, "Desktop Entry", "NoDisplay", nullptr));
    g_free(exec);
    g_key_file_free(desktop);

    GKeyFile* thumbnailer = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(thumbnailer, TOVRA_PREVIEW_THUMBNAILER, G_KEY_FILE_NONE, nullptr));
    const std::map<std::string, std::string> expected = {{"TryExec", "tovra-preview"},
                                                         {"Exec", "tovra-preview --thumbnail -s %s %i %o"},
                                                         {"MimeType", "text/markdown;text/x-markdown;"}};
    for (const auto& [key, value] : expected) {
        // A missing key gives a null pointer. EXPECT_STREQ reports that as a difference and g_free
        // accepts it, so the loop goes on to the other keys.
        gchar* read = g_key_file_get_string(thumbnailer, "Thumbnailer Entry", key.c_str(), nullptr);
        EXPECT_STREQ(read, value.c_str()) << key;
        g_free(read);
    }
    g_key_file_free(thumbnailer);
}
