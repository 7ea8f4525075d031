// ImageUploader.hpp - hands a local image file to the uploader the user chose (an outside
// program, a shell command or PicGo's local server) and reads the image's web address from its
// answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AppError.hpp"

namespace tovra {

class Defaults;
class MainQueue;

/// The web address of an uploaded image, or why there is none.
struct UploadResult {
    std::string address;
    std::optional<AppError> error;

    bool ok() const noexcept { return !error.has_value(); }
};

class ImageUploader {
public:
    /// The domain of an answer without an address (code 1) or a PicGo refusal (code 2).
    static constexpr const char* kDomain = "org.tovra.Tovra.upload";

    struct Options {
        /// Where PicGo's upload server listens on this machine.
        std::uint16_t picgoPort = 36677;
        /// A program still running after this long is stopped; PicGo gets as long to answer.
        std::chrono::milliseconds timeout{60000};
    };

    /// Settings are read at each upload; results come back through `main`, which must live as
    /// long as the process does.
    ImageUploader(const Defaults& defaults, const MainQueue& main);
    ImageUploader(const Defaults& defaults, const MainQueue& main, Options options);
    /// Uploads under way finish on their own; their results are dropped.
    ~ImageUploader();
    ImageUploader(const ImageUploader&) = delete;
    ImageUploader& operator=(const ImageUploader&) = delete;

    /// Uploads `file` with the uploader of the settings (callers start only when one is set)
    /// on a worker of its own and returns at once; `done` runs once, on the main thread.
    void upload(const std::filesystem::path& file, std::function<void(UploadResult)> done);

    /// The shell that runs uploader commands: $SHELL, or else the user's login shell, when it
    /// is sh, bash, dash, ksh or zsh (shells that read "$1" as the commands expect); else bash.
    static std::string shell();
    /// The arguments that run `script` in a login shell with `file` as its first positional
    /// parameter: the path is never part of the script's text.
    static std::vector<std::string> shellArguments(const std::string& shell, std::string script,
                                                   const std::filesystem::path& file);
    /// The last web address in what an uploader printed, or the failure that there is none.
    static UploadResult addressIn(std::string_view output);
    /// The address list of a PicGo reply, or the failure it reports.
    static UploadResult picgoReply(std::string_view body);

private:
    struct Shared;
    const Defaults& defaults_;
    std::shared_ptr<Shared> shared_;
    Options options_;
};

}  // namespace tovra
