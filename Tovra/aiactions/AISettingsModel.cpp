// AISettingsModel.cpp - the pane's rules: derived values, the handlers of a provider or an
// address change, the key's reads and saves, the listings with their staleness checks.
#include "aiactions/AISettingsModel.hpp"

#include <glib.h>

#include <algorithm>

#include "ai/AiServices.hpp"
#include "platform/PathNames.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"

namespace tovra {

namespace {

using Preset = AIProvider::Preset;
using Transport = AIProvider::Kind::Transport;

/// Spaces and tabs removed at both ends; line breaks stay.
std::string trimmedBlanks(const std::string& text) {
    // A text of blanks alone gives an empty one, which callers read as "nothing typed". Since a
    // line break is no blank here, it also shields the blanks before it: "a \n" comes back
    // unchanged.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool loopbackAddress(const std::string& address) { return AIProvider::loopback(AISettingsModel::hostOf(address)); }

}  // namespace

// The model must be owned by a shared_ptr, because its answers come back through weak_from_this();
// one on the stack would never receive any.
std::shared_ptr<AISettingsModel> AISettingsModel::make(Defaults& defaults, AiServices& services) {
    return std::make_shared<AISettingsModel>(defaults, services);
}

// The `seen` values start at the stored settings, so that sync() has something to compare the
// first change with.
AISettingsModel::AISettingsModel(Defaults& defaults, AiServices& services)
    : defaults_(defaults),
      services_(services),
      excluded_(defaults.get(keys::aiExcludedFolders)),
      seenProvider_(provider()),
      seenBase_(baseURL()),
      seenEnabled_(enabled()) {
    // The slot holds a bare `this`, so the destructor has to cut the connection.
    watch_ = defaults_.signalChanged().connect([this] { sync(); });
}

AISettingsModel::~AISettingsModel() { watch_.disconnect(); }

bool AISettingsModel::enabled() const { return defaults_.get(keys::aiEnabled); }
std::string AISettingsModel::provider() const { return defaults_.get(keys::aiProvider); }
std::string AISettingsModel::baseURL() const { return defaults_.get(keys::aiBaseURL); }
std::string AISettingsModel::model() const { return defaults_.get(keys::aiModel); }

const AIProvider::Preset& AISettingsModel::preset() const { return Preset::named(provider()); }

// The typed address wins; an empty or blank one stands for the preset's own. The result can still
// be empty when the preset has none, which canCheck() tests for.
std::string AISettingsModel::address() const {
    const auto typed = trimmedBlanks(baseURL());
    return typed.empty() ? preset().base : typed;
}

// An address without a host gives an empty text, which saveKey() and keyFooter() treat as a case
// of its own.
std::string AISettingsModel::hostOf(const std::string& address) { return AIProvider::host(address).value_or(""); }

AISettingsModel::ProviderClass AISettingsModel::providerClass() const {
    switch (preset().kind.transport) {
    case Transport::tool: return ProviderClass::assistant;
    case Transport::apple: return ProviderClass::onDevice;
    case Transport::http: break;
    }
    // For HTTP the address decides, not the preset: a service's preset with a loopback address
    // typed in counts as a server.
    return loopbackAddress(address()) ? ProviderClass::server : ProviderClass::service;
}

AISettingsModel::Destination AISettingsModel::destination() const {
    const auto& p = preset();
    Destination out;
    out.local = p.kind.transport == Transport::apple || loopbackAddress(address());
    if (out.local) {
        out.text = Localization::title("Stays on this computer");
    } else if (p.kind == AIProvider::Kind::assistant(TovraCore::AiTool::claude)) {
        out.text = Localization::title("Goes through Claude Code");
    } else {
        const std::string name = p.id == "custom" ? AIProvider::customName(address()) : p.name;
        out.text = Localization::format("Goes to %@", {name});
    }
    return out;
}

// The missing key is looked at first, so a service with models listed but an empty key field still
// gets the warning. With a key and no models yet there is no badge.
std::optional<AISettingsModel::Badge> AISettingsModel::health() const {
    if (providerClass() == ProviderClass::service && trimmedKey(key_).empty())
        return Badge{Localization::title("Needs an API key"), Badge::Tone::warning};
    if (!models_.empty()) return Badge{Localization::title("Ready"), Badge::Tone::ready};
    return std::nullopt;
}

// The groups are fixed by position: services first, then what runs on this computer, then the
// custom entry alone. HTTP presets are sorted by their own base, not by the typed address, so
// typing does not move them about.
std::vector<std::vector<std::string>> AISettingsModel::pickerGroups() const {
    std::vector<std::vector<std::string>> groups(3);
    const auto current = provider();
    for (const auto& p : Preset::all()) {
        if (p.id == "custom") continue;
        if (p.kind.transport == Transport::http) {
            groups[loopbackAddress(p.base) ? 1 : 0].push_back(p.id);
            continue;
        }
        // Tools and the on-device provider show up only when found on this computer. The current
        // one is listed regardless, or the picker would lack the entry that is selected.
        const bool listed = p.id == current ||
                            std::any_of(found_.begin(), found_.end(), [&](const AIFound& entry) { return entry.id == p.id; });
        if (listed) groups[1].push_back(p.id);
    }
    groups[2].push_back("custom");
    return groups;
}

std::string AISettingsModel::urlPlaceholder() const {
    const auto& base = preset().base;
    return base.empty() ? "https://api.example.com/v1" : base;
}

std::string AISettingsModel::modelPlaceholder() const {
    const auto& p = preset();
    const auto typed = trimmedBlanks(baseURL());
    // The preset's model is suggested only at the preset's own address. Another server may not
    // have it, so there the general wording below is used.
    std::string placeholder = typed.empty() || typed == p.base ? p.model : std::string();
    if (placeholder.empty())
        placeholder = Localization::title(p.kind.transport == Transport::http ? "Model name" : "Default");
    return placeholder;
}

std::string AISettingsModel::keyFooter() const {
    if (providerClass() != ProviderClass::service) return {};
    const auto& p = preset();
    std::string name = p.name;
    if (p.id == "custom") {
        name = hostOf(address());
        // Without a host there is no name to tell: the address the user typed stands for it.
        if (name.empty())
            return Localization::title("Tovra keeps the key in your keyring and sends it only to the address above.");
    }
    return Localization::format("Tovra keeps the key in your keyring and sends it only to %@.", {name});
}

// One check runs at a time. Tools and the on-device provider need neither address nor key; over
// HTTP an address is required, and a key as well unless the address is loopback.
bool AISettingsModel::canCheck() const {
    if (checking_) return false;
    if (preset().kind.transport != Transport::http) return true;
    const auto at = address();
    if (at.empty()) return false;
    return loopbackAddress(at) || !trimmedKey(key_).empty();
}

std::string AISettingsModel::offerName() const {
    // The offer to use a found provider is made only while AI is off.
    if (enabled() || !offer_) return {};
    return Preset::named(offer_->id).name;
}

void AISettingsModel::setEnabled(bool on) { defaults_.set(keys::aiEnabled, on); }

// This just stores the setting. What follows from it, the cleared model and the other key, happens
// in providerChanged(), which sync() calls when the defaults report the change and the pane is
// shown.
void AISettingsModel::setProvider(const std::string& id) { defaults_.set(keys::aiProvider, id); }

void AISettingsModel::setBaseURL(const std::string& base) { defaults_.set(keys::aiBaseURL, base); }

void AISettingsModel::setKey(const std::string& key) {
    // The same text is ignored only if the field already belongs to an address. While a read is
    // pending it belongs to none, and then even an unchanged text is taken as the user's entry.
    if (key == key_ && keyAddress_) return;
    key_ = key;
    // What the user typed belongs to the address shown now; a read still pending is dropped.
    keyAddress_ = address();
    // loadKey() compares this number when its answer arrives, so raising it keeps the stored key
    // from overwriting what was typed.
    ++keyReads_;
    emit();
}

void AISettingsModel::setModel(const std::string& model) { defaults_.set(keys::aiModel, model); }

void AISettingsModel::submitAddress() { list(false); }

void AISettingsModel::submitKey() {
    saveKey();
    list(false);
}

void AISettingsModel::saveKey() { saveKey(address()); }

// The address is a parameter because providerChanged() saves for the address just left, when the
// settings already name the new provider.
void AISettingsModel::saveKey(const std::string& address) {
    // Only a field that holds this address's key is saved: while its read is pending, an empty
    // field would delete the stored key.
    if (keyAddress_ != address) return;
    const auto typed = trimmedKey(key_);
    const auto host = hostOf(address);
    // Local servers take no key; an address without a host has none to save under.
    if (host.empty() || AIProvider::loopback(host)) return;
    // `known_` remembers, by host, what the keyring last held as far as this model knows. An
    // unchanged key is not written again, so calling this on every occasion costs nothing.
    if (const auto it = known_.find(host); it != known_.end() && it->second == typed) return;
    services_.keys->setKey(typed, address, [weak = weak_from_this(), host, typed](bool saved) {
        const auto self = weak.lock();
        if (!self) return;
        if (saved) {
            self->known_[host] = typed;
            return;
        }
        // The key stays in the field, and only there; the next save tries again.
        self->known_.erase(host);
        self->showStatus(Localization::title("The key couldn’t be saved in the keyring."));
        self->emit();
    });
}

void AISettingsModel::loadKey() {
    key_.clear();
    // With no address set, saveKey() refuses to act until the read has answered or the user has
    // typed.
    keyAddress_.reset();
    // Each read takes a number of its own, so of two reads under way only the later one may fill
    // the field.
    const int read = ++keyReads_;
    const auto id = provider();
    const auto at = address();
    services_.keys->key(at, [weak = weak_from_this(), read, id, at](std::optional<std::string> stored) {
        const auto self = weak.lock();
        if (!self) return;
        // Even an outdated answer is true for its own host, so it is noted before the staleness
        // check below.
        if (const auto host = hostOf(at); !host.empty()) self->known_[host] = stored.value_or("");
        // A read that answers after the provider, the address or the field changed is dropped.
        if (self->keyReads_ != read || self->provider() != id || self->address() != at) return;
        self->key_ = stored.value_or("");
        self->keyAddress_ = at;
        self->emit();
    });
    // Shows the emptied field while the keyring is being read, so the key of the former address
    // does not linger.
    emit();
}

// `shown` tells a check the user asked for from a quiet refresh. The quiet one runs only with AI
// on and never touches the status or `checking_`. Every answer is compared with the current
// provider, since the user may have moved on by then.
void AISettingsModel::list(bool shown) {
    if (!shown && !enabled()) return;
    const auto id = provider();
    const auto& p = preset();
    const auto weak = weak_from_this();
    if (p.kind.transport != Transport::http) {
        if (p.kind.transport == Transport::tool && services_.local)
            services_.local->models(p.kind.tool, [weak, id](std::vector<std::string> names) {
                const auto self = weak.lock();
                if (!self || self->provider() != id) return;
                self->models_ = std::move(names);
                self->emit();
            });
        if (!shown) return;
        checking_ = true;
        status_.clear();
        emit();
        if (!services_.local) return;
        services_.local->check(p, [weak, id](std::optional<AIProvider::Failure> failure) {
            const auto self = weak.lock();
            if (!self) return;
            // Cleared before the provider is compared: a check that ends after a switch must still
            // free canCheck(), though its message is dropped.
            self->checking_ = false;
            if (self->provider() == id) self->showStatus(failure ? failure->message : Localization::title("Ready."));
            self->emit();
        });
        return;
    }
    if (shown) {
        // Saving comes first, so a key being tried is kept whatever the outcome of the check.
        saveKey();
        checking_ = true;
        status_.clear();
        emit();
    }
    const auto at = address();
    const bool loopback = loopbackAddress(at);
    // An empty base stands for the preset's own address; only a different one is passed on.
    const std::string base = at == p.base ? std::string() : at;
    // A loopback server is never sent the key, even if the field holds one.
    const std::string key = loopback ? std::string() : key_;
    services_.client->models(p, base, key, kListTimeoutSeconds, [weak, id, at, shown, loopback](AIClient::ModelsResult result) {
        const auto self = weak.lock();
        if (!self) return;
        if (shown) self->checking_ = false;
        // An outdated answer changes neither models nor status, but the pane is still told, as
        // `checking_` may just have changed.
        if (self->provider() != id || self->address() != at) return self->emit();
        if (const auto* failure = std::get_if<AIProvider::Failure>(&result)) {
            // Names from an earlier listing would let health() go on saying "Ready" after this
            // failure.
            self->models_.clear();
            if (shown) self->showStatus(failure->message);
            return self->emit();
        }
        self->models_ = std::get<std::vector<std::string>>(std::move(result));
        if (shown) {
            const auto count = self->models_.size();
            // A model is picked for the user only in a check they asked for, on a loopback server,
            // with none set so far. A chosen model is never replaced here.
            if (self->model().empty() && loopback && count > 0) self->setModel(self->models_.front());
            self->showStatus(count == 0 ? Localization::title("Connected. No models are loaded.")
                                        : Localization::formatCount("Connected. %@ model.", "Connected. %@ models.",
                                                                    static_cast<std::int64_t>(count)));
        }
        self->emit();
    });
}

void AISettingsModel::showStatus(std::string text) {
    // A check's outcome reaches the log too, where the tests that drive the program read it.
    g_message("ai settings: %s", text.c_str());
    status_ = std::move(text);
}

void AISettingsModel::use(const AIFound& found) {
    // With the provider already selected no provider change will follow, so the values are applied
    // directly.
    if (provider() == found.id) return apply(found);
    // This must be set before the provider: sync() can call providerChanged() as soon as the
    // setting changes, and that is where the entry is picked up.
    using_ = found;
    setProvider(found.id);
}

void AISettingsModel::apply(const AIFound& found) {
    const auto& p = Preset::named(found.id);
    const bool http = p.kind.transport == Transport::http;
    // The base is stored as empty when it equals the preset's, in line with address(). The first
    // model found is taken for HTTP only; others get an empty model. The three values go in
    // together, so they are reported as one set.
    defaults_.setMany({{keys::aiBaseURL, found.base == p.base ? std::string() : found.base},
                       {keys::aiModel, http && !found.models.empty() ? found.models.front() : std::string()},
                       {keys::aiEnabled, true}});
}

void AISettingsModel::appear() {
    shown_ = true;
    // Changes made while the pane was hidden are taken as seen, so they do not set off the
    // handlers now; the key and the models are read afresh below instead.
    seenProvider_ = provider();
    seenBase_ = baseURL();
    seenEnabled_ = enabled();
    loadKey();
    list(false);
    if (services_.local)
        services_.local->find([weak = weak_from_this()](std::vector<AIFound> found, std::optional<AIFound> offer) {
            const auto self = weak.lock();
            if (!self) return;
            self->found_ = std::move(found);
            self->offer_ = std::move(offer);
            self->emit();
        });
}

void AISettingsModel::disappear() {
    // The last chance to keep a key that was typed but not submitted. From here on sync() only
    // records changes and starts no reads or listings.
    saveKey();
    shown_ = false;
}

void AISettingsModel::sync() {
    // The handlers below write settings themselves, and those writes can signal back into this
    // method. The guard ignores them; reading the settings again at the end takes them in.
    if (syncing_) return;
    syncing_ = true;
    const auto provider = this->provider();
    const auto base = baseURL();
    const bool on = enabled();
    if (shown_) {
        // A provider change covers the address too, since providerChanged() resets it and loads
        // the key, so addressChanged() is not called as well.
        if (provider != seenProvider_) {
            providerChanged(seenProvider_);
        } else {
            if (base != seenBase_) addressChanged();
            if (on && !seenEnabled_) list(false);
        }
    }
    // Read again and not taken from the locals above: after a provider change with a typed
    // address, `base` still holds the old text while the setting is now empty. Keeping the old one
    // would look like an address change next time.
    seenProvider_ = this->provider();
    seenBase_ = baseURL();
    seenEnabled_ = enabled();
    syncing_ = false;
    emit();
}

void AISettingsModel::providerChanged(const std::string& old) {
    // `seenBase_` still holds the old provider's address here, because sync() updates it only
    // afterwards. Together with the old preset it gives the address the key in the field belongs
    // to.
    const auto typed = trimmedBlanks(seenBase_);
    const auto previous = typed.empty() ? Preset::named(old).base : typed;
    status_.clear();
    // Has to come before loadKey(), which empties the field.
    saveKey(previous);
    defaults_.setMany({{keys::aiBaseURL, std::string()}, {keys::aiModel, std::string()}});
    models_.clear();
    // Only an entry for the provider now selected is applied. It must follow the reset above,
    // which would wipe its address and model, and precede loadKey(), which reads the key for the
    // resulting address.
    if (using_ && using_->id == provider()) {
        const auto entry = *using_;
        using_.reset();
        apply(entry);
    }
    loadKey();
    list(false);
}

// What was listed or reported came from the old address and goes. No new listing starts here;
// submitAddress() asks for one.
void AISettingsModel::addressChanged() {
    models_.clear();
    status_.clear();
    loadKey();
}

void AISettingsModel::addFolders(const std::vector<std::filesystem::path>& folders) {
    if (folders.empty()) return;
    auto list = excluded_;
    for (const auto& folder : folders) {
        // The settings file holds UTF-8 only; the exclusion compares repaired paths alike.
        std::string text = validUtf8(folder.string());
        while (text.size() > 1 && text.back() == '/') text.pop_back();
        // By now "/home/a/" has become "/home/a", so both spellings are one entry, while "/" alone
        // stays as it is.
        if (!text.empty()) list.push_back(std::move(text));
    }
    // std::unique() removes only equal neighbours, so the list is sorted first; a folder added
    // twice ends up in it once.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    excluded_ = std::move(list);
    defaults_.set(keys::aiExcludedFolders, excluded_);
    emit();
}

void AISettingsModel::pick(std::optional<std::string> folder) {
    picked_ = std::move(folder);
    emit();
}

void AISettingsModel::removePicked() {
    if (!picked_) return;
    // Removal goes by equal text, so a picked folder that is no longer in the list changes
    // nothing. The pick is cleared either way.
    std::erase(excluded_, *picked_);
    defaults_.set(keys::aiExcludedFolders, excluded_);
    picked_.reset();
    emit();
}

}  // namespace tovra
