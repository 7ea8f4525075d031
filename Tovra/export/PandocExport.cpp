// PandocExport.cpp
#include "export/PandocExport.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "document/Regex.hpp"
#include "shell/Localization.hpp"

namespace fs = std::filesystem;

namespace tovra::PandocExport {

namespace {

// Exports Markdown by preparing the text, running pandoc on it and renaming the result over the
// target. rewritten() comes first and its output becomes Job::text; run() then decodes the
// bracketed paths, writes pixel sizes into zoomed images and feeds the text to pandoc. The order
// matters: decodingPaths() looks for the angle-bracketed form that rewritten() produces, and a
// plain file URL would pass through it untouched. The functions share no changing state, so what a
// run needs travels in the Job and the parameters.
const Regex& fileUrls() {
    static const Regex pattern(R"(\]\(file://([^)\s]+)\))");
    return pattern;
}

// The lazy match ends at the nearest closing "%%" and may cross line breaks: in "%%a%% b %%c%%"
// the " b " survives. A marker without a partner matches nothing and stays.
const Regex& comments() {
    static const Regex pattern(R"(%%[\s\S]*?%%)");
    return pattern;
}

// The slash after the bracket limits this to absolute paths, so a relative destination is never
// decoded.
const Regex& bracketedPaths() {
    static const Regex pattern(R"(\]\(<(/[^>]+)>\))");
    return pattern;
}

const Regex& imageTags() {
    static const Regex pattern(R"((?i)<img\s[^>]*>)");
    return pattern;
}

/// The value of the attribute `name` of an HTML tag, with its entities left as written.
std::optional<std::string> attributeOf(std::string_view tag, std::string_view name) {
    // The leading whitespace keeps "width" from matching inside "data-width". The value lands in
    // group 1 when double-quoted and in group 2 when single-quoted.
    const Regex pattern("(?i)\\s" + Regex::escape(name) + R"re(\s*=\s*(?:"([^"]*)"|'([^']*)'))re");
    const auto found = pattern.captures(tag);
    if (found.empty()) return std::nullopt;
    // Group 0 is the whole match, so the search for the value starts at 1. Each range is an offset
    // and a length, not two ends.
    for (std::size_t group = 1; group < found[0].size(); ++group)
        if (found[0][group]) return std::string(tag.substr(found[0][group]->first, found[0][group]->second));
    return std::nullopt;
}

// A single pass from left to right, in which replaced text is not looked at again: "&amp;lt;"
// becomes "&lt;" and not "<".
std::string unescapedEntities(std::string_view text) {
    static const std::pair<std::string_view, std::string_view> entities[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&#x27;", "'"}, {"&apos;", "'"}};
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const auto entity = std::find_if(std::begin(entities), std::end(entities),
                                         [&](const auto& e) { return text.substr(at).starts_with(e.first); });
        if (entity == std::end(entities)) {
            out += text[at++];
        } else {
            out += entity->second;
            at += entity->first.size();
        }
    }
    return out;
}

/// The file a picture's source names, from `folder` when it is relative; none for a web address.
std::optional<fs::path> pictureFile(const std::string& src, const std::optional<fs::path>& folder) {
    std::string path = src;
    if (path.starts_with("file://")) {
        path = path.substr(7);
    } else if (path.find("://") != std::string::npos || path.starts_with("data:")) {
        return std::nullopt;
    }
    // The query and fragment go before decoding, so an escaped "#" in a file name survives:
    // "a%23b.png#x" is cut to "a%23b.png" and then decoded to "a#b.png".
    if (const auto end = path.find_first_of("?#"); end != std::string::npos) path.resize(end);
    char* decoded = g_uri_unescape_string(path.c_str(), nullptr);
    // Decoding gives null for an invalid escape; the path then stays as written, and g_free
    // accepts the null.
    if (decoded) path = decoded;
    g_free(decoded);
    fs::path file(path);
    if (file.is_relative()) {
        if (!folder) return std::nullopt;
        file = *folder / file;
    }
    return file;
}

std::string failureText() { return Localization::title("Pandoc could not convert the document."); }

std::string uuid() {
    char* made = g_uuid_string_random();
    std::string text = made;
    g_free(made);
    return text;
}

}  // namespace

std::string rewritten(std::string_view text, bool obsidian) {
    auto out = fileUrls().replaceAll(text, "](<$1>)");
    if (obsidian) out = comments().replaceAll(out, "");
    return out;
}

std::string decodingPaths(std::string_view text) {
    std::string out(text);
    const auto found = bracketedPaths().captures(text);
    // From the last to the first, so that earlier ranges stay where they were.
    for (auto match = found.rbegin(); match != found.rend(); ++match) {
        if (match->size() < 2 || !(*match)[1]) continue;
        const auto [offset, length] = *(*match)[1];
        const std::string escaped(text.substr(offset, length));
        char* decoded = g_uri_unescape_string(escaped.c_str(), nullptr);
        // Bytes that do not form UTF-8 would spoil the text handed to pandoc, so a path with "%FF"
        // alone keeps its escape. The offsets come from `text`, while the replacement happens in
        // the copy.
        if (decoded && g_utf8_validate(decoded, -1, nullptr)) out.replace(offset, length, decoded);
        g_free(decoded);
    }
    return out;
}

std::string sizedPictures(std::string_view text, const std::optional<fs::path>& folder) {
    std::string out(text);
    const auto found = imageTags().matches(text);
    // From the last to the first, so that earlier ranges stay where they were.
    for (auto match = found.rbegin(); match != found.rend(); ++match) {
        const auto tag = text.substr(match->first, match->second);
        if (attributeOf(tag, "width") || attributeOf(tag, "height")) continue;
        const auto style = attributeOf(tag, "style");
        const auto src = attributeOf(tag, "src");
        if (!style || !src) continue;
        // The property must open the style or follow a semicolon, so "my-zoom:50%" does not count.
        // "color:red; zoom: 50%" captures "50", which gives a factor of 0.5.
        static const Regex zoomPattern(R"((?i)(?:^|;)\s*zoom\s*:\s*(\d+(?:\.\d+)?)%)");
        const auto styleText = unescapedEntities(*style);
        const auto zoom = zoomPattern.captures(styleText);
        if (zoom.empty() || !zoom[0][1]) continue;
        // g_ascii_strtod reads the point as the decimal sign in every locale; strtod could stop at
        // the point of "12.5" under a locale that uses a comma.
        const double factor = g_ascii_strtod(styleText.substr(zoom[0][1]->first, zoom[0][1]->second).c_str(), nullptr) / 100;
        const auto file = pictureFile(unescapedEntities(*src), folder);
        int width = 0, height = 0;
        if (!file || factor <= 0 || !gdk_pixbuf_get_file_info(file->c_str(), &width, &height) || width <= 0 || height <= 0)
            continue;
        // Rounds to whole pixels and never below 1: 801 pixels at 50% give 400.5 and so 401, while
        // 3 pixels at 10% would round to 0 and are raised to 1.
        const auto sized = [&](int natural) { return std::to_string(std::max(1L, std::lround(natural * factor))); };
        // The new attributes go before the closing "/>" or ">", whichever the tag ends with, so
        // the tag keeps its form.
        const auto close = tag.ends_with("/>") ? tag.size() - 2 : tag.size() - 1;
        out.insert(match->first + close, " width=\"" + sized(width) + "\" height=\"" + sized(height) + "\"");
    }
    return out;
}

std::vector<std::string> arguments(const Job& job, const std::string& reader, const fs::path& output,
                                   const std::optional<fs::path>& mark, const std::optional<fs::path>& pictures) {
    const auto& format = Pandoc::exports.at(job.row);
    std::vector<std::string> out{"--from", reader, "--to", format.writer, "--standalone", "--output", output.string()};
    if (mark) out.insert(out.end(), {"--lua-filter", mark->string()});
    if (pictures) out.insert(out.end(), {"--lua-filter", pictures->string()});
    if (job.folder) out.insert(out.end(), {"--resource-path", job.folder->string()});
    // The writer is a C string, so it is wrapped in a string_view to compare the characters rather
    // than the pointers.
    if (job.title && std::string_view(format.writer) == "epub3") out.insert(out.end(), {"--metadata", "title=" + *job.title});
    out.insert(out.end(), job.extra.begin(), job.extra.end());
    return out;
}

std::optional<AppError> run(const Job& job, const fs::path& exe, const Pandoc::Capabilities& installed,
                            const std::optional<fs::path>& scratch) {
    const auto& format = Pandoc::exports.at(job.row);
    // Checked before a script is written or a process started. When the list of writers could not
    // be read, writes() returns true and pandoc itself decides.
    if (!installed.writes(format.writer))
        return AppError{"org.tovra.Tovra.export", 5, Localization::format("This Pandoc can’t export %@.", {format.title}),
                        Localization::title("Install a newer Pandoc to use this format."), {}};
    std::optional<fs::path> mark;
    if (job.highlight) {
        mark = Pandoc::filter("mark", Pandoc::kMarkFilter, scratch);
        if (!mark)
            return AppError{ProcessRunner::kDomain, 0, failureText(),
                            Localization::title("The filter script couldn’t be written."), {}};
    }
    // Pandoc's writers drop raw HTML: a resized picture goes as a picture of its size.
    const auto input = decodingPaths(job.text);
    auto sized = sizedPictures(input, job.folder);
    std::optional<fs::path> pictures;
    // The filter is needed only when some tag was given a size. An unchanged text means none was,
    // and the command line then goes without it.
    if (sized != input) {
        pictures = Pandoc::filter("pictures", Pandoc::kPicturesFilter, scratch);
        if (!pictures)
            return AppError{ProcessRunner::kDomain, 0, failureText(),
                            Localization::title("The filter script couldn’t be written."), {}};
    }
    // Pandoc writes beside the target; a failed or killed run never touches the earlier file.
    const auto sibling = job.target.parent_path() / ("." + uuid() + "." + format.ext);
    ProcessRunner::Options options;
    options.input = std::move(sized);
    options.cwd = job.folder;
    options.failure = failureText();
    const auto result = Pandoc::run(arguments(job, Pandoc::reader(job.settings, installed), sibling, mark, pictures), exe, options);
    std::error_code ignored;
    if (!result.ok()) {
        // A failed run may or may not have left a partial file, so the outcome of the removal does
        // not matter.
        fs::remove(sibling, ignored);
        // Removed since it was found: the alert must say so, not blame the document.
        if (result.error->domain == AppError::kPosix && result.error->code == ENOENT) return missingError();
        return result.error;
    }
    // Both names are in the same folder, so the rename stays on one file system and replaces an
    // existing target in one step.
    if (std::rename(sibling.c_str(), job.target.c_str()) != 0) {
        // errno is saved first because the removal that follows may change it.
        const int error = errno;
        fs::remove(sibling, ignored);
        return AppError::fromErrno(error, failureText(), job.target);
    }
    return std::nullopt;
}

AppError missingError() {
    return {ProcessRunner::kDomain, 0, Localization::title("Pandoc isn’t installed."),
            Localization::title("Install Pandoc to use this format."), {}};
}

}  // namespace tovra::PandocExport
