// RichText.cpp - GRegex for the two passes, as they need the groups of each match; `pandoc` as a
// child process with a fixed argument vector and a watchdog that stops it at the limit.
#include "clipboard/RichText.hpp"

#include <gio/gio.h>
#include <glib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/CHandle.hpp"

namespace tovra::RichText {

namespace {

using RegexPtr = CHandle<GRegex, g_regex_unref>;
using GCharPtr = CHandle<char, g_free>;
template <class T> using GObjectPtr = CHandle<T, g_object_unref>;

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
    const std::string source = dropRemoteImages(mathToTex(html));
    // A fixed argument vector: the HTML only ever reaches pandoc's standard input.
    const char* argv[] = {"pandoc", "--from=html", "--to=rtf", "--standalone", nullptr};
    GError* error = nullptr;
    GObjectPtr<GSubprocess> child(g_subprocess_newv(
        argv, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE),
        &error));
    if (!child) {
        g_error_free(error);
        return std::nullopt;
    }
    GObjectPtr<GCancellable> cancel(g_cancellable_new());
    std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!wake.wait_for(lock, limit, [&] { return finished; })) {
            g_cancellable_cancel(cancel.get());
            g_subprocess_force_exit(child.get());
        }
    });
    GBytes* input = g_bytes_new(source.data(), source.size());
    GBytes* output = nullptr;
    const bool ok = g_subprocess_communicate(child.get(), input, cancel.get(), &output, nullptr, &error) &&
                    g_subprocess_wait(child.get(), cancel.get(), nullptr) &&
                    g_subprocess_get_if_exited(child.get()) && g_subprocess_get_exit_status(child.get()) == 0;
    {
        std::lock_guard lock(mutex);
        finished = true;
    }
    wake.notify_one();
    watchdog.join();
    g_bytes_unref(input);
    if (error) g_error_free(error);
    std::optional<std::string> rtf;
    if (ok && output && g_bytes_get_size(output) > 0) {
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(output, &size));
        rtf.emplace(data, size);
    }
    if (output) g_bytes_unref(output);
    if (!ok) {
        // Never leave a stopped child behind.
        g_subprocess_force_exit(child.get());
        g_subprocess_wait(child.get(), nullptr, nullptr);
    }
    return rtf;
}

}  // namespace tovra::RichText
