// RichText.cpp - GRegex for the two passes, as they need the groups of each match; `pandoc` as a
// child process with a fixed argument vector, stopped at the limit.
#include "clipboard/RichText.hpp"

#include <glib.h>

#include <limits>

#include "platform/CHandle.hpp"
#include "platform/ProcessRunner.hpp"

namespace tovra::RichText {

namespace {

using RegexPtr = CHandle<GRegex, g_regex_unref>;
using GCharPtr = CHandle<char, g_free>;

GRegex* compile(const char* pattern) {
    // Constant patterns: compiling cannot fail.
    return g_regex_new(pattern, G_REGEX_OPTIMIZE, G_REGEX_MATCH_DEFAULT, nullptr);
}

const GRegex* mathPattern() {
    static const RegexPtr pattern(compile(R"(<math\b([^>]*)>([\s\S]*?)</math>)"));
    return pattern.get();
}

const GRegex* texPattern() {
    static const RegexPtr pattern(compile(R"(<annotation encoding="application/x-tex">([\s\S]*?)</annotation>)"));
    return pattern.get();
}

const GRegex* remoteImagePattern() {
    static const RegexPtr pattern(compile(R"(<img\b[^>]*\bsrc="(?:https?:)?//[^"]*"[^>]*>)"));
    return pattern.get();
}

gboolean replaceMath(const GMatchInfo* info, GString* out, gpointer) {
    const GCharPtr whole(g_match_info_fetch(info, 0));
    const GCharPtr attributes(g_match_info_fetch(info, 1));
    const GCharPtr content(g_match_info_fetch(info, 2));
    GMatchInfo* inner = nullptr;
    if (g_regex_match(texPattern(), content.get(), G_REGEX_MATCH_DEFAULT, &inner)) {
        const GCharPtr tex(g_match_info_fetch(inner, 1));
        const char* delimiter = std::string_view(attributes.get()).find("display=\"block\"") != std::string_view::npos ? "$$" : "$";
        g_string_append(out, delimiter);
        g_string_append(out, tex.get());
        g_string_append(out, delimiter);
    } else {
        g_string_append(out, whole.get());
    }
    g_match_info_free(inner);
    return false;
}

std::string replace(const GRegex* pattern, const std::string& html, GRegexEvalCallback eval, const char* with) {
    GError* error = nullptr;
    char* out = eval ? g_regex_replace_eval(pattern, html.c_str(), static_cast<gssize>(html.size()), 0,
                                            G_REGEX_MATCH_DEFAULT, eval, nullptr, &error)
                     : g_regex_replace_literal(pattern, html.c_str(), static_cast<gssize>(html.size()), 0, with,
                                               G_REGEX_MATCH_DEFAULT, &error);
    if (!out) {
        // Invalid UTF-8 or a match limit: the text goes on unchanged.
        if (error) g_error_free(error);
        return html;
    }
    std::string result(out);
    g_free(out);
    return result;
}

}  // namespace

std::string mathToTex(const std::string& html) { return replace(mathPattern(), html, replaceMath, nullptr); }

std::string dropRemoteImages(const std::string& html) { return replace(remoteImagePattern(), html, nullptr, ""); }

std::optional<std::string> toRtf(const std::string& html, std::chrono::milliseconds limit) {
    ProcessRunner::Options options;
    options.input = dropRemoteImages(mathToTex(html));
    options.timeout = limit;
    // The whole RTF or none: a tail of it is no document.
    options.keep = std::numeric_limits<std::size_t>::max() / 4;
    // A fixed argument vector: the HTML only ever reaches pandoc's standard input.
    auto result = ProcessRunner::run({"pandoc", "--from=html", "--to=rtf", "--standalone"}, options);
    if (!result.ok() || result.output.empty()) return std::nullopt;
    return std::move(result.output);
}

}  // namespace tovra::RichText
