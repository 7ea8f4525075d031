// PreviewProvider.hpp - a Markdown file as one self-contained HTML page: the file's beginning
// within the reading limit, the Markdown switches of the settings file, the script renderer,
// and the local pictures inlined.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::preview {

/// The Markdown switches read from the settings file, by key.
using Flags = std::map<std::string, bool>;

/// Bytes of a file that a preview reads.
inline constexpr std::size_t kMostBytes = 524288;
/// Formulas handed to the math worker.
inline constexpr std::size_t kMostFormulas = 500;
/// Bytes of pictures inlined into one page, and into it for one picture.
inline constexpr std::size_t kMostImageBytes = 52428800;
inline constexpr std::size_t kMostOneImageBytes = 20971520;
/// How long the page waits for the formulas.
inline constexpr std::chrono::milliseconds kMathWait{5000};

/// How long a thumbnail may take before the run gives up.
inline constexpr std::chrono::seconds kThumbnailTimeLimit{10};

/// The message catalogue the previewer shares with the application.
inline constexpr const char* kTextDomain = "tovra";

/// What follows the cut text of a file longer than the limit, in the user's language.
std::string truncationNotice();

/// One element per diagram source: its markup, or nothing where it was not drawn.
using DrawnDiagrams = std::vector<std::optional<std::string>>;
/// Draws diagram sources and calls back once with one element per source.
using DrawDiagrams = std::function<void(std::vector<std::string>, std::function<void(DrawnDiagrams)>)>;

struct FileText {
    std::string text;
    /// The text is all of the file.
    bool whole = true;
};

/// Where a preview finds its files: its own renderer and style sheet (ql.js, ql.css) and the
/// editor page's folder (math-worker.js).
struct PreviewSetup {
    std::filesystem::path previewDir;
    std::filesystem::path webDir;
    std::chrono::milliseconds mathWait = kMathWait;
};

class PreviewProvider {
public:
    /// Reads ql.js and ql.css once; either may be missing.
    explicit PreviewProvider(PreviewSetup setup);

    /// The page of `file`, its diagrams passed as not drawn. Throws std::system_error when the
    /// file cannot be opened or read.
    std::string providePreview(const std::filesystem::path& file) const;
    /// The page of `file` with its diagrams drawn by `draw`, handed to `done` once drawn (at once
    /// when the note has none). Throws std::system_error, before anything is drawn, when the
    /// file cannot be opened or read.
    void providePreview(const std::filesystem::path& file, const DrawDiagrams& draw,
                        std::function<void(std::string)> done) const;

    /// The decoded beginning of `file` (at most kMostBytes) and whether it is all of it: UTF-8
    /// less a character cut by the limit, else for a whole file the detected encoding, else
    /// Latin-1; without a leading byte-order mark and with CR LF as LF. Only regular files are
    /// read, so a FIFO never blocks. Throws std::system_error.
    static FileText textOf(const std::filesystem::path& file);
    /// The text of a truncated file ended at its last blank line, with an open fence or "$$"
    /// block closed.
    static std::string cut(std::string_view text);
    /// The text as a preformatted block, for when the renderer can give no page.
    static std::string plain(std::string_view text, std::string_view title, std::string_view css);
    /// The file's name without its extension.
    static std::string title(const std::filesystem::path& file);
    /// $XDG_CONFIG_HOME/tovra/settings.json ($HOME/.config when unset or relative).
    static std::filesystem::path settingsPath();
    /// The switches of the settings file: the defaults, and the Booleans it holds of the twelve
    /// keys. Read anew on every call.
    static Flags flags();
    static Flags flags(const std::filesystem::path& settingsFile);
    /// `qlCss` followed by the rules for the front matter and the light and dark diagrams.
    static std::string styleSheet(std::string_view qlCss);

    const std::string& script() const { return script_; }
    const std::string& css() const { return css_; }

private:
    PreviewSetup setup_;
    std::string script_;
    std::string css_;
};

}  // namespace tovra::preview
