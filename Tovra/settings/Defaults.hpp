// Defaults.hpp - the preferences store: schema defaults in memory, stored values in one JSON file.
#pragma once

#include <sigc++/signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/Key.hpp"
#include "storage/AtomicFile.hpp"

namespace tovra {

class Scheduler;

/// How long a change may wait before the file is written; later changes ride along.
inline constexpr std::chrono::milliseconds kDefaultsWriteDelay{500};

/// Key-value settings in two domains: values stored in a JSON object file (the persistent
/// domain) and defaults registered in memory at start-up (the registration domain). A read
/// answers the stored value, else the registered one, else nothing.
///
/// Typed reads treat a value of the wrong type as absent; the fixed conversions are a number
/// read as a Boolean (non-zero is true), an integer read as a number, and a fractional number
/// read as an integer (truncated toward zero).
///
/// Reads are safe from any thread. Writes, the change signal, the delayed file write and the
/// watch for outside edits of the file belong to the thread that made the store (the main
/// thread). The file is written pretty-printed with sorted keys, atomically, mode 0600 when new.
class Defaults {
public:
    struct Options {
        /// Zero writes the file during each change.
        std::chrono::milliseconds writeDelay = kDefaultsWriteDelay;
        /// Watch the file and take in edits made by other programs.
        bool watchFile = true;
    };

    /// Reads `file` (a missing file is an empty domain; one that is not a JSON object is moved
    /// aside to "<file>.invalid") and creates its folder (mode 0700) when needed.
    Defaults(std::filesystem::path file, Scheduler& scheduler, Options options);
    Defaults(std::filesystem::path file, Scheduler& scheduler);
    /// Writes pending changes.
    ~Defaults();
    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    /// $XDG_CONFIG_HOME/tovra/settings.json ($HOME/.config when the variable is unset or relative).
    static std::filesystem::path standardPath();

    const std::filesystem::path& path() const;

    /// The stored value, else the registered one.
    std::optional<nlohmann::json> value(std::string_view key) const;
    /// The stored value only.
    std::optional<nlohmann::json> storedValue(std::string_view key) const;
    std::optional<nlohmann::json> registeredValue(std::string_view key) const;

    std::optional<std::string> string(std::string_view key) const;
    std::optional<bool> boolValue(std::string_view key) const;
    /// False when absent or of another type.
    bool boolean(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    /// Absent unless the value is an array made only of strings.
    std::optional<std::vector<std::string>> stringArray(std::string_view key) const;

    /// The value of a typed key: the stored value, else the registered one (each read as above;
    /// an enum's text through its parser), else the key's fallback.
    template <class T>
    T get(const Key<T>& key) const {
        return find(key).value_or(key.fallback);
    }
    /// The same without the key's fallback: nothing when neither domain holds a value of the type.
    template <class T>
    std::optional<T> find(const Key<T>& key) const {
        return read<T>(key.name);
    }

    /// Copies of the two domains, as JSON objects.
    nlohmann::json persistentDomain() const;
    nlohmann::json registrationDomain() const;

    /// Stores a value; JSON null removes the key. Emits the change signal when the stored
    /// domain changed.
    void set(std::string_view key, const nlohmann::json& value);
    /// Stores a typed key's value (an enum as its printed text; an empty optional removes).
    template <class T>
    void set(const Key<T>& key, const std::type_identity_t<T>& value) {
        set(key.name, keydetail::toJson(value));
    }
    /// Removes a stored value, so the registered default shows through again.
    void remove(std::string_view key);
    template <class T>
    void remove(const Key<T>& key) {
        remove(key.name);
    }
    /// Stores every value (a null one removes its key) with one change signal.
    void setMany(const std::vector<KeyValue>& values);
    /// Replaces the registration domain.
    void registerDefaults(const nlohmann::json& defaults);

    /// Writes pending changes now; first takes in outside edits of the file made since the
    /// last read or write. Returns the write error, if any (the changes stay pending).
    std::optional<AtomicWriteError> flush();
    /// Owner thread only.
    bool hasPendingWrite() const;

    /// Emitted on the owning thread after a set, remove, batch, registration, or an outside
    /// edit of the file changed a value.
    sigc::signal<void()>& signalChanged();

private:
    template <class T>
    std::optional<T> read(std::string_view name) const {
        if constexpr (keydetail::IsOptional<T>::value) {
            auto inner = read<typename T::value_type>(name);
            if (!inner) return std::nullopt;
            return T(std::move(*inner));
        } else if constexpr (std::is_same_v<T, bool>) {
            return boolValue(name);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
            return integer(name);
        } else if constexpr (std::is_same_v<T, double>) {
            return number(name);
        } else if constexpr (std::is_same_v<T, std::string>) {
            return string(name);
        } else if constexpr (std::is_same_v<T, StringList>) {
            return stringArray(name);
        } else if constexpr (std::is_same_v<T, nlohmann::json>) {
            return value(name);
        } else if constexpr (std::is_same_v<T, JsonList>) {
            auto v = value(name);
            if (!v || !v->is_array()) return std::nullopt;
            return JsonList(v->begin(), v->end());
        } else {
            static_assert(std::is_enum_v<T>, "not a settings value type");
            const auto text = string(name);
            if (!text) return std::nullopt;
            return SettingEnum<T>::parse(*text);
        }
    }

    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace tovra
