// PandocExport.cpp
#include "export/PandocExport.hpp"

#include <glib.h>

#include <cerrno>
#include <cstdio>

#include "document/Regex.hpp"
#include "shell/Localization.hpp"

namespace fs = std::filesystem;

namespace tovra::PandocExport {

namespace {

const Regex& fileUrls() {
    static const Regex pattern(R"(\]\(file://([^)\s]+)\))");
    return pattern;
}

const Regex& comments() {
    static const Regex pattern(R"(%%[\s\S]*?%%)");
    return pattern;
}

const Regex& bracketedPaths() {
    static const Regex pattern(R"(\]\(<(/[^>]+)>\))");
    return pattern;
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
        if (decoded && g_utf8_validate(decoded, -1, nullptr)) out.replace(offset, length, decoded);
        g_free(decoded);
    }
    return out;
}

std::vector<std::string> arguments(const Job& job, const std::string& reader, const fs::path& output,
                                   const std::optional<fs::path>& mark) {
    const auto& format = Pandoc::exports.at(job.row);
    std::vector<std::string> out{"--from", reader, "--to", format.writer, "--standalone", "--output", output.string()};
    if (mark) out.insert(out.end(), {"--lua-filter", mark->string()});
    if (job.folder) out.insert(out.end(), {"--resource-path", job.folder->string()});
    if (job.title && std::string_view(format.writer) == "epub3") out.insert(out.end(), {"--metadata", "title=" + *job.title});
    out.insert(out.end(), job.extra.begin(), job.extra.end());
    return out;
}

std::optional<AppError> run(const Job& job, const fs::path& exe, const Pandoc::Capabilities& installed,
                            const std::optional<fs::path>& scratch) {
    const auto& format = Pandoc::exports.at(job.row);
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
    // Pandoc writes beside the target; a failed or killed run never touches the earlier file.
    const auto sibling = job.target.parent_path() / ("." + uuid() + "." + format.ext);
    ProcessRunner::Options options;
    options.input = decodingPaths(job.text);
    options.cwd = job.folder;
    options.failure = failureText();
    const auto result = Pandoc::run(arguments(job, Pandoc::reader(job.settings, installed), sibling, mark), exe, options);
    std::error_code ignored;
    if (!result.ok()) {
        fs::remove(sibling, ignored);
        // Removed since it was found: the alert must say so, not blame the document.
        if (result.error->domain == AppError::kPosix && result.error->code == ENOENT) return missingError();
        return result.error;
    }
    if (std::rename(sibling.c_str(), job.target.c_str()) != 0) {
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
