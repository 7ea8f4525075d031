// KeyStore.hpp - API keys, one per service host, kept only in the desktop's secret store.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tovra {

class MainQueue;
class SerialQueue;

/// Answers always come later on the main thread, never inside the call: reading the secret
/// store may wait for the user to unlock it.
class KeyStore {
public:
    virtual ~KeyStore() = default;
    /// The key stored for the host of `base`; none when there is none, the address has no host
    /// or the store cannot be reached.
    virtual void key(std::string base, std::function<void(std::optional<std::string>)> done) = 0;
    /// Stores or replaces the key (trimmed) for the host of `base`; a blank key deletes it.
    /// False when the address has no host or the store refused.
    virtual void setKey(std::string key, std::string base, std::function<void(bool)> done) = 0;
    /// Returns once every call made so far has reached the store.
    virtual void drain() = 0;
};

/// The key of a base address as the store names it: its host; none without one.
std::optional<std::string> keyAccount(const std::string& base);
/// White space and line breaks removed at both ends.
std::string trimmedKey(const std::string& key);

/// The Secret Service through libsecret: service "Tovra AI", account the host.
class SecretKeyStore final : public KeyStore {
public:
    explicit SecretKeyStore(const MainQueue& main);
    ~SecretKeyStore() override;
    void key(std::string base, std::function<void(std::optional<std::string>)> done) override;
    void setKey(std::string key, std::string base, std::function<void(bool)> done) override;
    void drain() override;

private:
    const MainQueue& main_;
    std::unique_ptr<SerialQueue> queue_;
};

}  // namespace tovra
