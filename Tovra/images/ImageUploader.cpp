// ImageUploader.cpp - the four kinds of uploader. Programs run through the process runner with
// the path as an argument of its own; PicGo gets a POST on the loopback address, never through
// a proxy, which would learn the file's path.
#include "images/ImageUploader.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/ErrorKinds.hpp"
#include "platform/HttpTransfer.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"
#include "platform/ProcessRunner.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"

namespace tovra {

/// What the workers share with the uploader: the main queue while the uploader lives.
struct ImageUploader::Shared {
    // Guards `main`. A worker holds it from the null test through the post, so the destructor
    // can't clear the pointer in between.
    std::mutex mutex;
    const MainQueue* main = nullptr;
};

namespace {

constexpr const char* kFailure = "The image was not uploaded.";
// Limit, in characters rather than bytes, on the program output quoted in an error.
constexpr std::size_t kTailCharacters = 500;

/// The last `count` characters of UTF-8 `text`.
std::string lastCharacters(const std::string& text, std::size_t count) {
    // Walks back from the end and counts only bytes that start a character; UTF-8 continuation
    // bytes have the form 10xxxxxx. For "aé" and a count of 1 it passes the second byte of "é",
    // counts the first and returns "é" whole.
    std::size_t start = text.size();
    for (std::size_t seen = 0; start > 0 && seen < count;) {
        --start;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++seen;
    }
    return text.substr(start);
}

bool addressCharacter(char c) {
    return !(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '"' || c == '\'' ||
             c == '<' || c == '>');
}

// An empty address with the error set. Code 1 means no address was found in the output, code 2
// that PicGo's reply reported no success.
UploadResult failed(int code, std::string suggestion) {
    return {{}, AppError{ImageUploader::kDomain, code, Localization::title(kFailure), std::move(suggestion), {}}};
}

}  // namespace

ImageUploader::ImageUploader(const Defaults& defaults, const MainQueue& main)
    : ImageUploader(defaults, main, Options{}) {}

ImageUploader::ImageUploader(const Defaults& defaults, const MainQueue& main, Options options)
    : defaults_(defaults), shared_(std::make_shared<Shared>()), options_(options) {
    shared_->main = &main;
}

// Waits for a worker that is just posting. Workers that finish later find null and drop their
// result, so their `done` is never called.
ImageUploader::~ImageUploader() {
    std::lock_guard lock(shared_->mutex);
    shared_->main = nullptr;
}

// The password entry is read only when SHELL is unset or empty. A SHELL outside the list, such as
// fish, leads straight to /bin/bash.
std::string ImageUploader::shell() {
    std::string candidate;
    if (const char* variable = std::getenv("SHELL"); variable && *variable) {
        candidate = variable;
    } else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_shell) {
        candidate = entry->pw_shell;
    }
    const std::string name = std::filesystem::path(candidate).filename().string();
    // The script relies on "-lc" and on "$1" for the path, which these shells share. The candidate
    // must also be an absolute path to an executable.
    for (const char* known : {"sh", "bash", "dash", "ksh", "zsh"})
        if (name == known && candidate.starts_with('/') && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    return "/bin/bash";
}

std::vector<std::string> ImageUploader::shellArguments(const std::string& shell, std::string script,
                                                       const std::filesystem::path& file) {
    // The shell gets the path as "$1", so no character of it is ever read as shell text.
    script += " \"$1\"";
    // After the script, the next argument becomes $0 and the one after it $1, so "tovra" must stay
    // in front of the path. "picgo upload" runs as: picgo upload "$1". The -l makes it a login
    // shell, which reads the user's profile.
    return {shell, "-lc", std::move(script), "tovra", file.string()};
}

UploadResult ImageUploader::addressIn(std::string_view output) {
    std::string_view last;
    for (std::size_t at = 0; at < output.size();) {
        const auto found = output.find("http", at);
        if (found == std::string_view::npos) break;
        std::size_t rest = found + 4;
        if (rest < output.size() && output[rest] == 's') ++rest;
        if (output.substr(rest, 3) != "://") {
            at = found + 1;
            continue;
        }
        std::size_t end = rest + 3;
        while (end < output.size() && addressCharacter(output[end])) ++end;
        if (end == rest + 3) {
            at = found + 1;
            continue;
        }
        last = output.substr(found, end - found);
        // Continues after the whole address, so one contained in another's query is not taken for
        // a later one.
        at = end;
    }
    if (!last.empty()) return {std::string(last), std::nullopt};
    const std::string text(output);
    return failed(1, text.empty() ? Localization::title("The uploader gave no web address.") : lastCharacters(text, kTailCharacters));
}

UploadResult ImageUploader::picgoReply(std::string_view body) {
    // Parsing with exceptions off gives a discarded value for bad JSON; that is no object and ends
    // in the general failure.
    const auto reply = nlohmann::json::parse(body, nullptr, false);
    if (reply.is_object()) {
        const auto success = reply.find("success");
        const auto result = reply.find("result");
        if (success != reply.end() && success->is_boolean() && success->get<bool>() && result != reply.end() &&
            result->is_array()) {
            std::string joined;
            bool strings = true;
            for (const auto& item : *result) {
                if (!item.is_string()) {
                    strings = false;
                    break;
                }
                // The line break keeps neighbouring addresses apart for addressIn, which then
                // picks the last. An empty result array gives an empty text and so the error for a
                // missing address.
                if (!joined.empty()) joined += '\n';
                joined += item.get<std::string>();
            }
            if (strings) return addressIn(joined);
        }
        const auto message = reply.find("message");
        if (message != reply.end() && message->is_string()) return failed(2, message->get<std::string>());
    }
    return failed(2, Localization::title("PicGo did not upload it."));
}

void ImageUploader::upload(const std::filesystem::path& file, std::function<void(UploadResult)> done) {
    // Read now, on the calling thread: a later change of the settings is for the next upload.
    const UploaderKind kind = defaults_.get(keys::imageUploader);
    const std::string command = defaults_.get(keys::imageUploadCommand);
    const std::string failure = Localization::title(kFailure);
    const auto options = options_;

    // The thread is detached and captures `shared_` instead of `this`, because the uploader may be
    // destroyed while the program or request is running.
    std::thread([shared = shared_, file, kind, command, failure, options, done = std::move(done)]() mutable {
        UploadResult result;
        const auto run = [&](const std::vector<std::string>& arguments) {
            ProcessRunner::Options run;
            run.failure = failure;
            run.timeout = options.timeout;
            auto ran = ProcessRunner::run(arguments, run);
            if (!ran.ok()) return UploadResult{{}, std::move(ran.error)};
            // The output is made valid UTF-8 first, since its tail may end up in an error text cut
            // by characters.
            return addressIn(validUtf8(ran.output));
        };
        if (kind == UploaderKind::upic) {
            result = run({"uPic", "-o", "url", "-u", file.string()});
        } else if (kind == UploaderKind::picgo) {
            HttpRequest request;
            request.url = "http://127.0.0.1:" + std::to_string(options.picgoPort) + "/upload";
            request.headers = {"Content-Type: application/json"};
            request.body = nlohmann::json{{"list", nlohmann::json::array({file.string()})}}.dump();
            request.totalLimit = options.timeout;
            // Equal to the total limit, as the connection may stay silent until PicGo has finished
            // its own upload.
            request.idleLimit = options.timeout;
            std::string body;
            const auto outcome = HttpTransfer::perform(request, body);
            // An empty transfer error means a reply arrived, and its body decides the outcome.
            // Otherwise the transfer's own message is reported.
            result = outcome.error.empty() ? picgoReply(body)
                                           : UploadResult{{}, AppError{"curl", 0, outcome.error, {}, {}}};
        } else if (kind == UploaderKind::picgoCore) {
            // Called through the user's shell, unlike uPic above, which is run directly with its
            // arguments.
            result = run(shellArguments(shell(), "picgo upload", file));
        } else if (command.find_first_not_of(" \t") == std::string::npos) {
            result = {{},
                      AppError{ErrorKinds::kDomain, ErrorKinds::featureUnsupported,
                               Localization::title("The feature is not supported."), {}, {}}};
        } else {
            result = run(shellArguments(shell(), command, file));
        }
        // The lock must cover both the test and the post; `done` itself runs later from the main
        // queue, not under this lock.
        std::lock_guard lock(shared->mutex);
        if (shared->main)
            shared->main->post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    }).detach();
}

}  // namespace tovra
