// PreviewProvider.cpp
#include "PreviewProvider.hpp"

#include <glib.h>
#include <libintl.h>
#include <nlohmann/json.hpp>
#include <uchardet.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "InlineImages.hpp"
#include "PreviewText.hpp"
#include "Renderer.hpp"
#include "platform/PathNames.hpp"
#include "platform/ReadFile.hpp"

namespace fs = std::filesystem;

namespace tovra::preview {

namespace {

// The keys of the settings file that the page scripts read, in the order they are looked up.
constexpr const char* kFlagKeys[] = {"inlineMath", "latexDelimiters", "autoLinks",     "alerts",
                                     "diagrams",   "codeBlockMath",   "highlight",     "superscript",
                                     "subscript",  "strictMarkdown",  "smartPunctuation", "obsidian"};

// Elements of class ql-light and ql-dark can stand side by side in the page, and the media query
// alone decides which is shown, so no script is needed. The rules come after ql.css, so at equal
// specificity they win.
constexpr std::string_view kFixedRules =
    ".ql-front-matter th { text-align: right; vertical-align: top; white-space: nowrap; }\n"
    ".ql-front-matter pre { margin: 0; padding: 0; background: none; }\n"
    ".ql-dark { display: none; }\n"
    "@media (prefers-color-scheme: dark) {\n"
    "  .ql-light { display: none; } .ql-dark { display: block; }\n"
    "  .md-diagram-block:has(.ql-dark) { background: transparent; }\n"
    "}";

// UTF-8 as a decoder that accepts NUL characters reads it (GLib's check refuses them).
bool isUtf8(std::string_view bytes) {
    // Checks the stretches between NULs one by one: "a\0b" is tested as "a" and then "b".
    // Splitting there cannot break a character, since the bytes inside a multi-byte one are all
    // 0x80 or above.
    while (!bytes.empty()) {
        const std::size_t nul = bytes.find('\0');
        const std::string_view part = bytes.substr(0, nul);
        if (!isValidUtf8(part)) return false;
        if (nul == std::string_view::npos) break;
        bytes.remove_prefix(nul + 1);
    }
    return true;
}

// Guesses the encoding and converts from it. Gives nothing when no charset is named or the
// conversion fails, and textOf then falls back to latin1.
std::optional<std::string> detected(std::string_view bytes) {
    uchardet_t detector = uchardet_new();
    std::string charset;
    if (uchardet_handle_data(detector, bytes.data(), bytes.size()) == 0) {
        uchardet_data_end(detector);
        // The name belongs to the detector, so it is copied before the detector is deleted.
        if (const char* name = uchardet_get_charset(detector)) charset = name;
    }
    uchardet_delete(detector);
    if (charset.empty()) return std::nullopt;
    gsize written = 0;
    GError* error = nullptr;
    gchar* converted = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", charset.c_str(), nullptr,
                                 &written, &error);
    if (!converted) {
        g_clear_error(&error);
        return std::nullopt;
    }
    // The written length is passed along so that NULs inside the text do not end it early.
    std::string text(converted, written);
    g_free(converted);
    return text;
}

// The last resort of textOf: every byte is the code point of the same number, so this cannot fail.
std::string latin1(std::string_view bytes) {
    std::string text;
    // A byte becomes two at most.
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            // Two-byte UTF-8, the top two bits and then the low six: 0xE9 becomes 0xC3 0xA9.
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

std::optional<std::string> readText(const fs::path& file) {
    return readFile(file);
}

}  // namespace

std::string truncationNotice() {
    return std::string("\n\n---\n\n*") +
           dgettext(kTextDomain, "The preview shows the beginning of the file. Open it in Tovra for all of it.") + "*\n";
}

PreviewProvider::PreviewProvider(PreviewSetup setup) : setup_(std::move(setup)) {
    // A missing ql.js leaves the script empty; Renderer::make then gives no renderer and every
    // preview is the plain page.
    script_ = readText(setup_.previewDir / "ql.js").value_or("");
    css_ = styleSheet(readText(setup_.previewDir / "ql.css").value_or(""));
}

FileText PreviewProvider::textOf(const fs::path& file) {
    int error = 0;
    ReadOptions options;
    // One byte more than is shown, so that the size read tells a longer file from one of exactly
    // kMostBytes.
    options.limit = kMostBytes + 1;
    options.prefix = true;
    const std::optional<std::string> read = readFile(file, options, &error);
    if (!read) throw std::system_error(error, std::generic_category(), displayPath(file));
    const std::string_view bytes = *read;
    FileText result;
    result.whole = bytes.size() <= kMostBytes;
    const std::size_t n = std::min(bytes.size(), kMostBytes);

    std::optional<std::string> text;
    // A multi-byte character cut by the limit (or left unfinished at the end) falls away.
    for (std::size_t drop = 0; drop <= 3 && !text && drop <= bytes.size(); ++drop) {
        // Keeps n - drop from wrapping below zero when the text is shorter than three bytes.
        if (drop > n) break;
        // A UTF-8 character has at most four bytes, so an unfinished one leaves at most three.
        // With the first two bytes of a three-byte character at the end, the test passes at drop
        // 2.
        if (isUtf8(bytes.substr(0, n - drop))) text = std::string(bytes.substr(0, n - drop));
    }
    // Only a whole file goes to the detector, because a cut could fall inside a character of the
    // other encoding.
    if (!text && result.whole) text = detected(bytes);
    if (!text) text = latin1(bytes.substr(0, n));

    if (text->starts_with("\xEF\xBB\xBF")) text->erase(0, 3);
    // cut() looks for "\n\n" and for lines that are just "$$"; a carriage return would hide both.
    replaceAll(*text, "\r\n", "\n");
    result.text = std::move(*text);
    return result;
}

std::string PreviewProvider::cut(std::string_view text) {
    // "a\n\nb\n\nc" becomes "a\n\nb", which drops a last block that may be incomplete. Text
    // without a blank line stays as long as it is.
    if (const std::size_t blank = text.rfind("\n\n"); blank != std::string_view::npos) text = text.substr(0, blank);
    std::string fence;  // the open fence's marker
    bool math = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        // The last line may lack a newline: find then gives npos, which min turns into the end of
        // the text, and the loop stops there.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t indent = line.find_first_not_of(' ');
        const std::string_view stripped = indent == std::string_view::npos ? std::string_view{} : line.substr(indent);
        if (!fence.empty()) {
            // A fence closes on a run of the same character at least as long as the opening one,
            // with nothing but blanks after it. So "```" does not close "````", and "```cpp" does
            // not close "```".
            if (stripped.starts_with(fence)) {
                const std::size_t run = stripped.find_first_not_of(fence[0]);
                if (run == std::string_view::npos || trimmed(stripped.substr(run), " \t\r\f\v").empty()) fence.clear();
            }
        } else if (math) {
            // While a block is open only its own end is looked for, so a fence inside "$$" or a
            // "$$" inside a fence changes nothing.
            if (trimmed(line, " \t") == "$$") math = false;
        } else if (stripped.starts_with("```") || stripped.starts_with("~~~")) {
            // Keeps the run without the info string: "```cpp" stores "```". When the line is
            // nothing but markers, min takes its whole length.
            fence = std::string(stripped.substr(0, std::min(stripped.find_first_not_of(stripped[0]), stripped.size())));
        } else if (trimmed(line, " \t") == "$$") {
            math = true;
        }
        if (end == text.size()) break;
    }
    // A block still open would swallow the truncation notice that providePreview appends, so it is
    // closed with its own marker.
    std::string out(text);
    if (!fence.empty())
        out += "\n" + fence;
    else if (math)
        out += "\n$$";
    return out;
}

std::string PreviewProvider::plain(std::string_view text, std::string_view title, std::string_view css) {
    std::string body(text);
    // The ampersand goes first; otherwise the "&lt;" made by the next step would turn into
    // "&amp;lt;".
    replaceAll(body, "&", "&amp;");
    replaceAll(body, "<", "&lt;");
    // The file's name is outside input: "<" in it must not open markup.
    std::string heading(title);
    replaceAll(heading, "<", "&lt;");
    std::string page = "<!doctype html><html><head><meta charset=\"utf-8\"><title>";
    page += heading;
    page += "</title><style>";
    page += css;
    page += "</style></head><body><article id=\"write\"><pre>";
    page += body;
    page += "</pre></article></body></html>";
    return page;
}

// Only the last extension goes: "a.b.md" gives "a.b".
std::string PreviewProvider::title(const fs::path& file) {
    return fs::path(displayBaseName(file)).stem().string();
}

fs::path PreviewProvider::settingsPath() {
    fs::path config;
    // An empty or relative value fails the absolute test and so falls back to the home folder.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && fs::path(xdg).is_absolute()) {
        config = xdg;
    } else {
        config = homeFolder() / ".config";
    }
    return config / "tovra" / "settings.json";
}

Flags PreviewProvider::flags() { return flags(settingsPath()); }

Flags PreviewProvider::flags(const fs::path& settingsFile) {
    // These three are on unless the settings file says otherwise. The other keys are in the map
    // only when the file holds a Boolean for them.
    Flags flags{{"inlineMath", true}, {"highlight", true}, {"obsidian", true}};
    const std::optional<std::string> text = readFile(settingsFile);
    if (!text) return flags;
    // Parsing without exceptions turns malformed JSON into a discarded value, which is not an
    // object, so the defaults remain.
    const nlohmann::json settings = nlohmann::json::parse(*text, nullptr, false);
    if (!settings.is_object()) return flags;
    for (const char* key : kFlagKeys) {
        const auto it = settings.find(key);
        // A value of another type is passed over: "highlight": "yes" leaves highlight on.
        if (it != settings.end() && it->is_boolean()) flags[key] = it->get<bool>();
    }
    return flags;
}

std::string PreviewProvider::styleSheet(std::string_view qlCss) {
    std::string css(qlCss);
    css += "\n";
    css += kFixedRules;
    return css;
}

// The drawer passed here answers at once with one empty element per source, so `page` is filled
// before the call returns. Capturing it by reference depends on that.
std::string PreviewProvider::providePreview(const fs::path& file) const {
    std::string page;
    providePreview(
        file, [](std::vector<std::string> sources, auto done) { done(DrawnDiagrams(sources.size())); },
        [&](std::string built) { page = std::move(built); });
    return page;
}

void PreviewProvider::providePreview(const fs::path& file, const DrawDiagrams& draw,
                                     std::function<void(std::string)> done) const {
    // Reading comes first so that its exception reaches the caller before any drawing starts.
    FileText read = textOf(file);
    std::string text = std::move(read.text);
    if (!read.whole) text = cut(text) + truncationNotice();
    std::string name = title(file);
    // Made absolute first, since a bare "note.md" would have an empty parent path.
    const fs::path folder = fs::absolute(file).parent_path();

    // The page from what is known so far: the renderer's, else the plain one; then the pictures.
    auto finish = [this, text, name, folder, done = std::move(done)](Renderer* renderer,
                                                                     const Renderer::Collected* collected,
                                                                     const DrawnDiagrams& drawn) {
        std::optional<std::string> page;
        // `collected` is null whenever `renderer` is, so it is dereferenced only here.
        if (renderer) page = renderer->page(text, name, css_, *collected, drawn);
        if (!page) page = plain(text, name, css_);
        done(inlineImages(*page, folder, rootFolder(text, folder)));
    };

    Renderer::Options options{script_, setup_.webDir / "math-worker.js", setup_.mathWait};
    // Held by shared pointer because the drawer may call back after this function has returned;
    // the callback below keeps the renderer and the collected sources alive until then.
    std::shared_ptr<Renderer> renderer = Renderer::make(flags(), std::move(options));
    if (!renderer) return finish(nullptr, nullptr, {});
    auto collected = std::make_shared<Renderer::Collected>(renderer->collect(text));
    // Without diagrams the drawer is never called, and `done` has run by the time this returns.
    if (collected->diagrams.empty()) return finish(renderer.get(), collected.get(), {});
    // `finish` also uses this provider's style sheet through `this`, so the provider must outlive
    // the callback.
    draw(collected->diagrams, [renderer, collected, finish = std::move(finish)](DrawnDiagrams drawn) {
        // A drawer that gives the wrong number of elements draws nothing.
        if (drawn.size() != collected->diagrams.size()) drawn.assign(collected->diagrams.size(), std::nullopt);
        finish(renderer.get(), collected.get(), drawn);
    });
}

}  // namespace tovra::preview
