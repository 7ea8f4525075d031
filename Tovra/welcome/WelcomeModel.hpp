// WelcomeModel.hpp - the welcome window's flow without a display: its steps, the choice of an
// AI provider, the check of a service's address and key by listing its models, and what the
// last step stores.
#pragma once

#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/AIClient.hpp"
#include "ai/AILocal.hpp"
#include "ai/AIProvider.hpp"
#include "platform/Clock.hpp"
#include "platform/Scheduler.hpp"
#include "welcome/Published.hpp"

namespace tovra {

class Defaults;
class KeyStore;

/// Main thread only. Made shared: the search and the checks hold it weakly, so the answers of a
/// closed window's flow are dropped.
class WelcomeModel : public std::enable_shared_from_this<WelcomeModel> {
public:
    enum class Step { welcome, ai, provider, setup, crash };

    /// An edit on the set-up page waits this long for the next one before the models are listed.
    static constexpr Clock::Duration kCheckDelay = std::chrono::milliseconds(700);
    /// How long a listing may take.
    static constexpr double kCheckTimeoutSeconds = 15;

    using Search = std::function<void(std::vector<AIFound>, std::optional<AIFound>)>;

    struct Services {
        Defaults& defaults;
        Scheduler& scheduler;
        KeyStore& keys;
        /// AIClient::models: an early failure may answer inside the call.
        std::function<void(const AIProvider::Preset&, std::string base, std::string key, double timeoutSeconds,
                           std::function<void(AIClient::ModelsResult)>)>
            listModels;
        /// AILocal::find: answers once, later, on the main thread.
        std::function<void(Search)> find;
        /// The crash reporter's address; none in a build without one.
        std::function<std::optional<std::string>()> crashAddress;
        /// Starts the crash reporter unless it runs already.
        std::function<void()> startCrashReports;
    };

    /// `crash` and `ai`: the questions still pending.
    static std::shared_ptr<WelcomeModel> make(Services services, bool crash, bool ai);
    WelcomeModel(Services services, bool crash, bool ai);
    ~WelcomeModel();
    WelcomeModel(const WelcomeModel&) = delete;
    WelcomeModel& operator=(const WelcomeModel&) = delete;

    /// The presets set up with an API key: HTTP, not on the loopback host, with a default model
    /// (or the other service), in the presets' order.
    static const std::vector<AIProvider::Preset>& services();

    const bool crash;
    const bool ai;

    // Published: the pages read them and redraw when they are assigned.
    const Published<int>& at() const { return at_; }
    const Published<bool>& sendReports() const { return sendReports_; }
    const Published<std::optional<std::vector<AIFound>>>& found() const { return found_; }
    const Published<std::string>& choice() const { return choice_; }
    const Published<std::string>& key() const { return key_; }
    const Published<std::string>& base() const { return base_; }
    const Published<std::string>& model() const { return model_; }
    const Published<std::optional<std::vector<std::string>>>& models() const { return models_; }
    const Published<bool>& checking() const { return checking_; }
    const Published<std::optional<std::string>>& problem() const { return problem_; }
    /// After any of the above was assigned.
    sigc::signal<void()>& changed() { return changed_; }

    // What the pages assign.
    void setAt(int at);
    void setSendReports(bool send);
    /// Stops any check.
    void setChoice(std::string id);
    /// A change lists the models again.
    void setKey(std::string key);
    /// A change lists the models again; for a service, a new host drops the key.
    void setBase(std::string base);
    void setModel(std::string model);
    /// Closes the window; set when it opens.
    void setClose(std::function<void()> close) { close_ = std::move(close); }

    /// The choice is one of services().
    bool service() const;
    /// The preset that gets a set-up page: a service, or a server found on this computer.
    std::optional<AIProvider::Preset> setup() const;
    std::vector<Step> steps() const;
    /// The step at `at`.
    Step current() const;

    /// The main button, and Return in the set-up page's key field.
    void next();
    /// "Set Up Later".
    void later();
    /// Stops any check; also "Back".
    void stopCheck();
    /// "Back": stops any check, then one step back.
    void back();

    /// Starts the search for the providers on this computer.
    void search();
    /// The search's answer: the list, and the entry it offers.
    void searched(std::vector<AIFound> list, std::optional<AIFound> offered);

    // The flow's own steps, public for the tests.
    void relist();
    void start();
    void check(bool then);
    void advance();
    /// Stores `preset` as the active provider with the typed address and model.
    void use(const AIProvider::Preset& preset);

    /// The generation of checks: every stop and every new check raises it.
    int asking() const noexcept { return asking_; }
    /// Finishing waits for the key store.
    bool finishing() const noexcept { return finishing_; }

private:
    void finish();
    void store();
    const AIFound* foundEntry() const;

    Services services_;
    Published<int> at_{0};
    Published<bool> sendReports_{false};
    Published<std::optional<std::vector<AIFound>>> found_;
    Published<std::string> choice_{"none"};
    Published<std::string> key_;
    Published<std::string> base_;
    Published<std::string> model_;
    Published<std::optional<std::vector<std::string>>> models_;
    Published<bool> checking_{false};
    Published<std::optional<std::string>> problem_;
    sigc::signal<void()> changed_;
    int asking_ = 0;
    bool going_ = false;
    ScopedTimer waiting_;
    std::function<void()> close_ = [] {};
    bool putOff_ = false;
    bool finishing_ = false;
};

}  // namespace tovra
