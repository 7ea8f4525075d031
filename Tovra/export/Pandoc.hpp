// Pandoc.hpp - the outside program pandoc: the formats it exports to and imports from, where it
// is installed and what that installation knows, the strings that describe our Markdown to it,
// its filter scripts, and running it.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ProcessRunner.hpp"

namespace Gtk {
class Window;
}

namespace tovra {

class Defaults;

namespace Pandoc {

/// One export format: its menu title, pandoc's writer and the output file's extension.
struct Format {
    const char* title;
    const char* writer;
    const char* ext;
};

/// The export formats; a row's index is its identity (menu target, export format, profiles).
inline constexpr std::array<Format, 10> exports{{
    {"OpenDocument", "odt", "odt"},
    {"EPUB", "epub3", "epub"},
    {"LaTeX", "latex", "tex"},
    {"Typst", "typst", "typ"},
    {"reStructuredText", "rst", "rst"},
    {"AsciiDoc", "asciidoc", "adoc"},
    {"Org", "org", "org"},
    {"MediaWiki", "mediawiki", "wiki"},
    {"Textile", "textile", "textile"},
    {"OPML", "opml", "opml"},
}};

/// Lower-case file extension -> the reader that imports it.
const std::map<std::string, std::string>& readers();
/// The reader for `file`'s extension, compared in lower case; none when it is not importable.
std::optional<std::string> readerFor(const std::filesystem::path& file);

/// What one installed pandoc lists; a list the probe could not read is none and then taken to
/// hold everything.
struct Capabilities {
    std::optional<std::set<std::string>> inputs;
    std::optional<std::set<std::string>> outputs;
    std::optional<std::set<std::string>> commonmarkExtensions;
    std::optional<std::set<std::string>> markdownExtensions;

    bool reads(const std::string& reader) const { return !inputs || inputs->count(reader); }
    bool writes(const std::string& writer) const { return !outputs || outputs->count(writer); }
};

/// The Markdown settings the reader string follows.
struct ReaderSettings {
    bool alerts = false;
    bool autoLinks = false;
    bool superscript = false;
    bool subscript = false;
    bool keepLineBreaks = false;
    bool smartPunctuation = false;
    bool obsidian = false;
};
ReaderSettings readerSettings(const Defaults& defaults);

/// How pandoc reads our Markdown on export, leaving out the extensions `installed` lacks.
std::string reader(const ReaderSettings& settings, const Capabilities& installed);
/// The Markdown an import writes, leaving out the extensions `installed` lacks.
std::string importWriter(const Capabilities& installed);

/// Turns "==" pairs into spans of class "mark"; a marker without its partner stays text.
extern const std::string_view kMarkFilter;
/// An `<img>` with a width and height in pixels as a picture of that size.
extern const std::string_view kPicturesFilter;
/// Plain pictures, a figure as its picture alone, display math as "$$" lines.
extern const std::string_view kImportFilter;

/// Writes `script` as "tovra-pandoc-<name>.lua" into `folder` (the private scratch folder);
/// none when it could not be written: the run must not start then.
std::optional<std::filesystem::path> filter(std::string_view name, std::string_view script,
                                            const std::optional<std::filesystem::path>& folder);

/// The error of a run without an executable; nothing is started.
inline constexpr const char* kNotLoadableDomain = "org.tovra.Tovra.executable";
inline constexpr int kExecutableNotLoadable = 3584;

/// Runs `exe` with `arguments` through the process runner: its own process group, `options`'
/// input, folder and time limit, both outputs drained. Blocks; never on the main thread.
ProcessResult run(const std::vector<std::string>& arguments, const std::optional<std::filesystem::path>& exe,
                  ProcessRunner::Options options);

/// Finds pandoc once per launch and learns what each found executable knows. One per process,
/// held by the export services.
class Finder {
public:
    struct Places {
        /// A PATH value, searched first.
        std::string searchPath{};
        /// Then these, in order, tested again on every search while nothing is found.
        std::vector<std::filesystem::path> fixed{};
        /// Then, once per launch, this shell is asked with "-lc"; none: never.
        std::optional<std::filesystem::path> shell{};
        std::chrono::milliseconds shellLimit{3000};
    };
    /// PATH, the usual install folders and the user's login shell.
    static Places systemPlaces();

    explicit Finder(Places places = systemPlaces());
    ~Finder();
    Finder(const Finder&) = delete;
    Finder& operator=(const Finder&) = delete;

    /// The executable, found now or earlier; none when there is none. Main thread; asking the
    /// login shell blocks for at most its limit, once.
    std::optional<std::filesystem::path> path();
    bool shellAsked() const noexcept { return shellAsked_; }

    /// Starts learning what `exe` knows, on a thread of its own, unless that has started.
    void probe(const std::filesystem::path& exe);
    /// What `exe` knows, learnt once per executable. Blocks until known: never on the main
    /// thread.
    std::shared_ptr<const Capabilities> capabilities(const std::filesystem::path& exe);

private:
    std::shared_future<std::shared_ptr<const Capabilities>> probeFuture(const std::filesystem::path& exe);

    Places places_;
    std::optional<std::filesystem::path> found_;
    bool shellAsked_ = false;
    std::mutex mutex_;
    std::map<std::filesystem::path, std::shared_future<std::shared_ptr<const Capabilities>>> probes_;
};

/// Where "Get Pandoc" leads.
inline constexpr const char* kInstallPage = "https://pandoc.org/installing.html";
/// "Pandoc isn’t installed." with "Get Pandoc", which opens the installation page, and Cancel;
/// on `parent` when given. Main thread.
void missing(Gtk::Window* parent);

/// The last non-empty line of what a shell printed, trimmed of spaces and tabs, when it is an
/// absolute path to an executable file.
std::optional<std::filesystem::path> shellAnswer(std::string_view printed);

}  // namespace Pandoc
}  // namespace tovra
