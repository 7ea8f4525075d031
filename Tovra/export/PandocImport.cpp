// PandocImport.cpp - the media folder lives in the private scratch folder, and pictures are
// taken from it by their names only, so a file named by a document to be converted can never
// be placed anywhere else.
#include "export/PandocImport.hpp"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include "assets/Assets.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"
#include "shell/Localization.hpp"
#include "platform/ScratchFolder.hpp"

namespace fs = std::filesystem;

namespace tovra::Pandoc {

namespace {

// An imported document may be long; the runner keeps only the tail of what is longer.
constexpr std::size_t kMaxText = std::size_t(1) << 30;

// Converts a foreign document with pandoc and fills a new untitled document with the result.
// importFile() chooses the reader, executable and document on the calling thread, then hands the
// slow work to a detached thread. There convert() runs pandoc, moves the extracted pictures out of
// the media folder and repoints their links. The outcome is posted back to the main queue, which
// either fills and shows the document or deletes its pictures and raises the alert.
std::string failureText() { return Localization::title("Pandoc could not convert the document."); }

AppError unsupported() { return {kUnsupportedDomain, kFileReadUnsupportedScheme, failureText(), {}, {}}; }

std::string upperUuid() {
    char* made = g_uuid_string_random();
    std::string text = made;
    g_free(made);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // An empty `from` would be found at every position and the loop would not end. The search
    // resumes behind the inserted text, so a `to` that contains `from` is not replaced again.
    if (from.empty()) return;
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

fs::path freeName(const fs::path& images, const fs::path& name) {
    std::error_code error;
    auto target = images / name;
    // symlink_status does not follow links, so even a dangling link counts as taken. With "a.png"
    // present the next tries are "a-2.png" and "a-3.png".
    for (int n = 2; fs::exists(fs::symlink_status(target, error)); ++n)
        target = images / (name.stem().string() + "-" + std::to_string(n) + name.extension().string());
    return target;
}

/// Moves `from` to the free `to`; across file systems by a copy that never overwrites.
std::optional<AppError> move(const fs::path& from, const fs::path& to) {
    std::error_code error;
    // rename() silently replaces an existing file, so `to` must come from freeName().
    if (::rename(from.c_str(), to.c_str()) == 0) return std::nullopt;
    if (errno != EXDEV) return AppError::fromErrno(errno, failureText(), to);
    fs::copy_file(from, to, fs::copy_options::none, error);
    if (error) return AppError::fromErrno(error.value(), failureText(), to);
    // A source that cannot be removed is no failure: it lies in the media folder, which convert()
    // deletes at the end.
    fs::remove(from, error);
    return std::nullopt;
}

}  // namespace

Converted convert(const fs::path& file, const std::string& reader, const fs::path& exe, const Capabilities& installed,
                  const fs::path& script, const fs::path& media, const fs::path& images) {
    Converted out;
    ProcessRunner::Options options;
    options.cwd = file.parent_path();
    options.failure = failureText();
    options.keep = kMaxText;
    // "--wrap=none" keeps pandoc from breaking paragraphs into lines of its own, and "--sandbox"
    // keeps its reader from opening files other than the input.
    const auto result = run({"--from", reader, "--to", importWriter(installed), "--wrap=none", "--sandbox", "--lua-filter",
                             script.string(), "--extract-media", media.string(), file.string()},
                            exe, options);
    if (!result.ok()) {
        out.error = result.error;
    } else {
        out.text = validUtf8(result.output);
        std::error_code error;
        // A document without pictures may leave no media folder. Opening the iterator then sets
        // `error`, the loop is skipped, and this is not reported as a failure.
        for (fs::recursive_directory_iterator entry(media, error), end; !error && entry != end; entry.increment(error)) {
            std::error_code kind;
            // is_regular_file follows links, so links need the separate test to be left out.
            if (!entry->is_regular_file(kind) || kind || entry->is_symlink(kind)) continue;
            // Created only once there is a picture to move, so an import without pictures leaves
            // no empty folder behind.
            fs::create_directories(images, error);
            if (error) {
                out.error = AppError::fromErrno(error.value(), failureText(), images);
                break;
            }
            // Only the last part of the path is kept, so pictures of the same name from different
            // subfolders meet here: the second "a.png" becomes "a-2.png".
            const auto target = freeName(images, entry->path().filename());
            if ((out.error = move(entry->path(), target))) break;
            replaceAll(out.text, entry->path().string(), Assets::fileAddress(target));
        }
    }
    std::error_code ignored;
    fs::remove_all(media, ignored);
    // After a failure partway, some links would still point into the deleted media folder, so the
    // text is dropped whole.
    if (out.error) out.text.clear();
    return out;
}

void importFile(const fs::path& file, const std::shared_ptr<ImportHost>& host, ImportDone done) {
    const auto fail = [&done](AppError error) {
        if (done) done(nullptr, std::move(error));
    };
    const auto reader = readerFor(file);
    const auto exe = reader ? host->finder->path() : std::nullopt;
    // Each lookup runs only if the one before it succeeded, so no document is made when there is
    // no reader or no pandoc.
    const auto document = exe && host->makeUntitled ? host->makeUntitled() : nullptr;
    if (!document) return fail(unsupported());
    const auto images = host->holdRoot / document->holdId();
    const auto scratch = scratchPath();
    const auto script = filter("import", kImportFilter, scratch);
    // The thread takes copies, and shared pointers to the host and document, because importFile()
    // returns while it is still working.
    std::thread([=, file = file, reader = *reader, exe = *exe, done = std::move(done)] {
        Converted converted;
        // This may block until the probe has finished, which is why it waits until the worker
        // thread.
        const auto installed = host->finder->capabilities(exe);
        if (!script) {
            converted.error = AppError{ProcessRunner::kDomain, 0, failureText(),
                                       Localization::title("The filter script couldn’t be written."), {}};
        } else if (!installed->reads(reader)) {
            converted.error = AppError{ProcessRunner::kDomain, 0, failureText(),
                                       Localization::format("This Pandoc can’t import %@.", {reader}), {}};
        } else {
            converted = convert(file, reader, exe, *installed, *script,
                                *scratch / ("tovra-import-" + upperUuid()), images);
        }
        // The document is touched again only here, on the main queue; the worker merely carries
        // the pointer.
        host->main.post([host, document, images, converted = std::move(converted), done] {
            if (converted.error) {
                std::error_code ignored;
                fs::remove_all(images, ignored);
                if (host->alert) host->alert(*converted.error);
                if (done) done(nullptr, converted.error);
                return;
            }
            document->takeImportedText(converted.text);
            if (host->show) host->show(document);
            if (done) done(document, std::nullopt);
        });
    }).detach();
}

}  // namespace tovra::Pandoc
