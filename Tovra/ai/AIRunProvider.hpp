// AIRunProvider.hpp - what a window's AI runs use of the AI layer: the rules, the provider
// chosen in the settings, the client that sends, the action files and the images.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TovraCore/Records.hpp"
#include "ai/AIActionItem.hpp"
#include "ai/AIClient.hpp"
#include "ai/AIImage.hpp"
#include "ai/AIProvider.hpp"

namespace tovra {

class Defaults;
class MarkdownDocument;
struct AiServices;

/// Each member may be empty; the runs then do nothing with it. Tests replace any of them.
struct AIRunProvider {
    using ImageResult = AIImage::Result;

    std::function<bool(const MarkdownDocument* document)> allowed;
    std::function<bool(const std::filesystem::path& file)> allowedFile;
    std::function<std::optional<AIProvider>(const std::optional<std::string>& model)> current;
    std::function<std::shared_ptr<AICancellable>(const AIProvider& provider, std::vector<TovraCore::AiMessage> messages,
                                                 std::optional<TovraCore::AiImage> image, bool retried,
                                                 std::function<bool()> live, AIClient::Partial partial, AIClient::Done done)>
        send;
    std::function<std::vector<AIActionItem>()> actions;
    /// Loads the image `src` of the window's document; `done` runs once on the main thread.
    std::function<void(const std::string& src, std::function<void(ImageResult)> done)> loadImage;
    /// The user's home folder, where the style files' search ends.
    std::filesystem::path home;

    /// The rules and provider of `defaults`, the action files, and `ai`'s client (null: nothing
    /// is sent); no images. `defaults` and `ai` outlive what is made.
    static AIRunProvider of(const Defaults& defaults, AiServices* ai);
};

}  // namespace tovra
