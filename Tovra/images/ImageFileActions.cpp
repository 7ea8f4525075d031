// ImageFileActions.cpp - renames, moves, copies, downloads and uploads of a document's images.
#include "images/ImageFileActions.hpp"

#include <glib.h>

#include "assets/AssetStore.hpp"
#include "assets/Assets.hpp"
#include "assets/FileIdentity.hpp"
#include "assets/ImageFile.hpp"
#include "assets/WebImageFetch.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/AppError.hpp"
#include "platform/ReadFile.hpp"
#include "shell/Localization.hpp"
#include "TovraCore/Functions.hpp"

namespace fs = std::filesystem;

namespace tovra::ImageFileActions {

namespace {

// Does the file work behind an image reference, then rewrites that reference in the page. Rename
// and move share moveAndRewrite, which moves the file first and gives the page a record for taking
// the move back. Copy, download and upload finish in callbacks that hold a copy of Env, and with
// it the document and page. Those callbacks rewrite only if showsDocument still holds at that
// time, because the page may have changed to another document. Errors go to env.present when it is
// set.
constexpr std::size_t kMaxImageBytes = 52'428'800;

ImageRewrite::MoveFile quiet(const Env& env) {
    // Turns the result round: env.move answers a message on failure, while this answers true on
    // success. The message is dropped, and a missing move counts as failure. The function is
    // copied, so it does not depend on `env` staying alive.
    return [move = env.move](const fs::path& from, const fs::path& to) { return move && !move(from, to); };
}

bool showsDocument(const Env& env) { return env.page && env.page->document() == env.document; }

// Spaces of any kind and tabs, not line breaks.
bool isBlank(gunichar c) { return c == '\t' || g_unichar_type(c) == G_UNICODE_SPACE_SEPARATOR; }

std::string trimmed(const std::string& text) {
    // The GLib calls below need valid UTF-8; other text comes back untrimmed.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    while (begin < end && isBlank(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
    // Steps back by whole characters, not bytes: a trailing no-break space is two bytes in UTF-8
    // and goes as one. Text made only of blanks stops at `begin` and gives an empty string.
    while (end > begin) {
        const char* last = g_utf8_find_prev_char(begin, end);
        if (!last || !isBlank(g_utf8_get_char(last))) break;
        end = last;
    }
    return std::string(begin, end);
}

// Moves `file` to `target` and rewrites `src` to the new reference; the move's refusal is shown.
bool moveAndRewrite(const Env& env, const std::string& src, const fs::path& file, const fs::path& target) {
    // Taken before the move, while the file is still at its old path.
    const auto identity = FileIdentity::of(file);
    // Equal paths skip the move but still get the reference rewritten; a/./b.png and a/b.png count
    // as equal.
    if (target.lexically_normal() != file.lexically_normal()) {
        const auto failure = env.move ? env.move(file, target) : std::optional<std::string>("no file operations");
        if (failure) {
            if (env.present) env.present(*failure, {});
            // Leaves before the rewrite, so after a failed move the reference still names the old
            // path.
            return false;
        }
    }
    const auto reference = Assets::reference(env.defaults, target, env.document->filePath());
    // A page that no longer shows the document, or cannot take the rewrite, gets the file back.
    ImageRewrite::rewriteImage(env.page, src, reference, env.document,
                               ImageRewrite::Rename{RenameRecord{file, target, identity}, quiet(env)});
    // True means that the file was moved or already in place; the outcome of the rewrite is not
    // part of it.
    return true;
}

}  // namespace

std::optional<fs::path> imageOf(MarkdownDocument& document, const std::string& src) {
    auto file = Assets::imageFile(document, src);
    if (!file || !Assets::isImageFile(*file)) return std::nullopt;
    return file;
}

Renamed renameImage(const Env& env, const std::string& src, const std::string& name) {
    if (!env.document || !env.page) return Renamed::unchanged;
    const auto file = imageOf(*env.document, src);
    if (!file) return Renamed::unchanged;
    std::string wanted = trimmed(name);
    // Trimming comes first, so a name of blanks stays empty instead of becoming ".png". For
    // dog.png, "cat " becomes "cat.png", and "cat.jpg" keeps its own extension.
    if (!wanted.empty() && fs::path(wanted).extension().empty() && !file->extension().empty())
        wanted += file->extension().string();
    // Compared after the extension was added, so typing "dog" for dog.png also counts as
    // unchanged. A slash would lead out of the file's folder.
    if (wanted.empty() || wanted.find('/') != std::string::npos || wanted.find(':') != std::string::npos ||
        wanted == file->filename().string())
        return Renamed::unchanged;
    return moveAndRewrite(env, src, *file, file->parent_path() / wanted) ? Renamed::renamed : Renamed::failed;
}

void moveImage(const Env& env, const std::string& src, const fs::path& file, const fs::path& folder) {
    if (!env.document || !env.page) return;
    // The comparison is by path text only; symbolic links are not resolved.
    if (folder.lexically_normal() == file.parent_path().lexically_normal()) return;
    moveAndRewrite(env, src, file, folder / file.filename());
}

void copyImage(const Env& env, AssetStore& store, const std::string& src, std::function<void()> done) {
    // An empty function would throw when called, so a no-op takes its place and every path below
    // can call `done` unchecked.
    if (!done) done = [] {};
    const auto file = env.document ? imageOf(*env.document, src) : std::nullopt;
    if (!file) return done();
    // Captures only the path, by value, so the store can run it without `env` or the document.
    const auto supply = [file = *file] {
        ReadOptions options;
        // 50 MiB, that is 50 × 1024 × 1024 = 52,428,800 bytes.
        options.limit = kMaxImageBytes;
        int error = 0;
        auto bytes = readFile(file, options, &error);
        if (!bytes)
            return SuppliedBytes{{}, AppError::fromErrno(error, Localization::format("“%@” couldn’t be read.",
                                                                                     {file.filename().string()}), file)};
        return SuppliedBytes{std::move(*bytes), {}};
    };
    store.store(supply, Assets::fileName(file->filename().string(), ""), env.document,
                [env, src, done](StoredFile stored) {
                    // If the store succeeded but the page shows another document, the reference
                    // stays as it was. `done` runs in all three cases.
                    if (!stored.ok()) {
                        if (env.present) env.present(stored.error->message, stored.error->suggestion);
                    } else if (showsDocument(env)) {
                        ImageRewrite::rewriteImage(env.page, src, stored.reference, env.document);
                    }
                    done();
                });
}

void downloadImage(const Env& env, WebImageFetcher& fetcher, AssetStore& store, const std::string& src,
                   std::function<void(std::optional<std::string>)> done) {
    if (!done) done = [](std::optional<std::string>) {};
    if (!env.document) return done(std::nullopt);
    // The fetch gets the decoded address, while the rewrite below gets `src` as written, since
    // that is the form it has to find in the document.
    const auto address = TovraCore::decodeMarkdownDestination(src, false).path;
    Assets::fetch(fetcher, store, address, env.document, [env, src, done](Assets::FetchReply reply) {
        if (reply.ok()) {
            if (showsDocument(env)) ImageRewrite::rewriteImage(env.page, src, reply.src, env.document);
            return done(std::nullopt);
        }
        // An error without a message gets a general text, so that neither the alert nor `done`
        // receives an empty one.
        const auto message = reply.error->message.empty() ? Localization::title("The image could not be downloaded.")
                                                          : reply.error->description();
        if (env.present) env.present(message, {});
        done(message);
    });
}

void uploadImage(const Env& env, const Upload& upload, const std::string& src) {
    const auto file = env.document ? imageOf(*env.document, src) : std::nullopt;
    // No image file or no uploader: nothing happens and nothing is shown.
    if (!file || !upload) return;
    upload(*file, [env, src](std::string address, std::optional<AppError> error) {
        if (error) {
            if (env.present) env.present(error->message, error->suggestion);
            return;
        }
        // Another document by now: the address is dropped.
        if (showsDocument(env)) ImageRewrite::rewriteImage(env.page, src, address, env.document);
    });
}

}  // namespace tovra::ImageFileActions
