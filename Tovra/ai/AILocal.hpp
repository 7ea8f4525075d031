// AILocal.hpp - the providers on this computer: the command-line assistants (found, given the
// login shell's environment, run, checked, asked for their models) and the discovery of every
// provider that needs no key.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TovraCore/Records.hpp"
#include "ai/AIClient.hpp"
#include "ai/AILimits.hpp"
#include "ai/AIProcess.hpp"
#include "ai/AIProvider.hpp"

namespace tovra {

class Defaults;
class MainQueue;

/// One provider found on this computer.
struct AIFound {
    std::string id;                   // the preset's id
    std::string base;                 // a server's address; empty otherwise
    std::vector<std::string> models;  // a server's listed models; empty otherwise
    bool operator==(const AIFound&) const = default;
};

class AILocal {
public:
    using Environment = AIProcess::Environment;
    using ServerModels = std::function<void(const AIProvider::Preset& preset, const std::string& base, double timeoutSeconds,
                                            std::function<void(AIClient::ModelsResult)> done)>;

    struct Options {
        AILimits limits;
        /// Where the children run and image files go; none: the private folder "ai".
        std::optional<std::filesystem::path> folder;
        /// The servers probed by find(), by preset id; none: the presets' own addresses.
        std::optional<std::map<std::string, std::string>> servers;
        /// The home folder; empty: the user's.
        std::string home;
        /// This process's environment; none: the real one.
        std::optional<Environment> processEnvironment;
    };

    /// `main` outlives this object; `serverModels` lists a server's models (AIClient::models).
    AILocal(const MainQueue& main, ServerModels serverModels);
    AILocal(const MainQueue& main, ServerModels serverModels, Options options);
    ~AILocal();
    AILocal(const AILocal&) = delete;
    AILocal& operator=(const AILocal&) = delete;

    /// The login shell's environment over this process's, made once it has been read.
    Environment environment();
    /// The candidate paths of an assistant, in order of preference.
    std::vector<std::string> places(TovraCore::AiTool tool);
    /// The first candidate that is an executable file.
    std::optional<std::string> path(TovraCore::AiTool tool);
    /// The environment of the assistant at `path`: its own settings applied, its folder first
    /// on PATH.
    Environment environment(TovraCore::AiTool tool, const std::string& path);

    /// Runs the assistant for one request. `partial` and `done` run on the main thread, and
    /// neither once the handle was cancelled.
    std::shared_ptr<AICancellable> run(TovraCore::AiTool tool, const AIProvider& provider,
                                       std::vector<TovraCore::AiMessage> messages, std::optional<TovraCore::AiImage> image,
                                       AIClient::Partial partial, AIClient::Done done);

    /// Every provider on this computer that needs no key, in the presets' order, and the one
    /// to offer. `done` runs once, on the main thread.
    void find(std::function<void(std::vector<AIFound>, std::optional<AIFound>)> done);
    /// Whether an assistant (or the on-device preset) is ready; none: ready. Main thread.
    void check(const AIProvider::Preset& preset, std::function<void(std::optional<AIProvider::Failure>)> done);
    /// An assistant's models. Main thread.
    void models(TovraCore::AiTool tool, std::function<void(std::vector<std::string>)> done);
    /// Makes a found provider the active one.
    static void use(const AIFound& found, Defaults& defaults);

    /// The presets' local servers.
    static const std::map<std::string, std::string>& servers();
    /// The private working folder: "ai" in the per-user scratch folder, mode 0700 and ours;
    /// none when it cannot be made safely.
    static std::optional<std::filesystem::path> privateFolder();

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace tovra
