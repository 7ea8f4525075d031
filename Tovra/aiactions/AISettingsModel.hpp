// AISettingsModel.hpp - the AI settings pane without a display: the provider, its address, key
// and model as the settings and the keyring hold them, the listing and checking of models, the
// offer of a provider found on this computer, and the folders kept away from AI.
#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/AILocal.hpp"
#include "ai/AIProvider.hpp"

namespace tovra {

class Defaults;
struct AiServices;

/// Main thread only. Made shared: the key store's, the listings' and the checks' answers hold it
/// weakly, so those of a closed pane are dropped.
class AISettingsModel : public std::enable_shared_from_this<AISettingsModel> {
public:
    /// How long a listing of models may take.
    static constexpr double kListTimeoutSeconds = 15;

    enum class ProviderClass { service, server, assistant, onDevice };

    struct Destination {
        bool local = false;
        std::string text;
    };
    struct Badge {
        enum class Tone { warning, ready };
        std::string text;
        Tone tone = Tone::ready;
        bool operator==(const Badge&) const = default;
    };

    /// `defaults` and `services` outlive the model.
    static std::shared_ptr<AISettingsModel> make(Defaults& defaults, AiServices& services);
    AISettingsModel(Defaults& defaults, AiServices& services);
    ~AISettingsModel();
    AISettingsModel(const AISettingsModel&) = delete;
    AISettingsModel& operator=(const AISettingsModel&) = delete;

    /// After any change of what the pane shows.
    sigc::signal<void()>& changed() { return changed_; }

    // The stored settings.
    bool enabled() const;
    std::string provider() const;
    std::string baseURL() const;
    std::string model() const;

    // The pane's own state.
    const std::string& key() const noexcept { return key_; }
    const std::vector<std::string>& models() const noexcept { return models_; }
    const std::string& status() const noexcept { return status_; }
    bool checking() const noexcept { return checking_; }
    const std::vector<std::string>& excluded() const noexcept { return excluded_; }
    const std::optional<std::string>& picked() const noexcept { return picked_; }
    const std::vector<AIFound>& found() const noexcept { return found_; }
    const std::optional<AIFound>& offer() const noexcept { return offer_; }

    // Derived, afresh on each use.
    const AIProvider::Preset& preset() const;
    /// The typed address trimmed of spaces and tabs, else the preset's.
    std::string address() const;
    /// The host of `address`; empty when it does not parse or has none.
    static std::string hostOf(const std::string& address);
    ProviderClass providerClass() const;
    Destination destination() const;
    std::optional<Badge> health() const;
    /// The providers of the picker, in three groups.
    std::vector<std::vector<std::string>> pickerGroups() const;
    std::string urlPlaceholder() const;
    std::string modelPlaceholder() const;
    /// The key section's footer; empty for every class but an HTTP service.
    std::string keyFooter() const;
    bool canCheck() const;
    /// "Use …" while AI is off and discovery offers a provider; empty otherwise.
    std::string offerName() const;

    // What the pane does.
    void setEnabled(bool on);
    void setProvider(const std::string& id);
    void setBaseURL(const std::string& base);
    /// Typing in the field: no listing.
    void setKey(const std::string& key);
    void setModel(const std::string& model);
    /// Return in the address field.
    void submitAddress();
    /// Return in the key field.
    void submitKey();
    /// Lists the models: `shown` for "Check Connection", silently otherwise.
    void list(bool shown);
    /// Stores the typed key for the current address, unless it is already the stored one.
    void saveKey();
    /// Chooses a found provider (the offer's "Use").
    void use(const AIFound& found);

    /// The pane comes on screen: the key, a silent listing and the discovery.
    void appear();
    /// The pane goes from the screen: the key is saved.
    void disappear();

    /// Adds the chosen folders; the list is stored sorted, without repeats, as UTF-8.
    void addFolders(const std::vector<std::filesystem::path>& folders);
    void pick(std::optional<std::string> folder);
    /// Removes the picked folder.
    void removePicked();

private:
    void apply(const AIFound& found);
    void saveKey(const std::string& address);
    void loadKey();
    /// Runs the handlers of the values that changed since they were last seen.
    void sync();
    void providerChanged(const std::string& old);
    void addressChanged();
    void emit() { changed_.emit(); }
    /// The outcome of a check the user asked for.
    void showStatus(std::string text);

    Defaults& defaults_;
    AiServices& services_;
    sigc::signal<void()> changed_;
    sigc::connection watch_;

    std::string key_;
    /// The address whose key the field holds; none while its read is pending.
    std::optional<std::string> keyAddress_;
    /// Keys known to be stored, by address: read, or saved.
    std::map<std::string, std::string> known_;
    int keyReads_ = 0;
    std::vector<std::string> models_;
    std::string status_;
    bool checking_ = false;
    std::vector<std::string> excluded_;
    std::optional<std::string> picked_;
    std::vector<AIFound> found_;
    std::optional<AIFound> offer_;
    std::optional<AIFound> using_;

    bool shown_ = false;
    bool syncing_ = false;
    std::string seenProvider_;
    std::string seenBase_;
    bool seenEnabled_ = false;
};

}  // namespace tovra
