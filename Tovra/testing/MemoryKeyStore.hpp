// MemoryKeyStore.hpp - API keys in memory, by host, answering on the main queue like the real
// store: for tests of what uses keys.
#pragma once

#include <map>
#include <string>

#include "ai/KeyStore.hpp"
#include "platform/MainQueue.hpp"

namespace tovra::test {

class MemoryKeyStore final : public KeyStore {
public:
    explicit MemoryKeyStore(const MainQueue& main) : main_(main) {}

    void key(std::string base, std::function<void(std::optional<std::string>)> done) override {
        ++lookups;
        std::optional<std::string> found;
        if (const auto account = keyAccount(base))
            if (const auto it = keys_.find(*account); it != keys_.end()) found = it->second;
        main_.post([done = std::move(done), found] { done(found); });
    }
    void setKey(std::string key, std::string base, std::function<void(bool)> done) override {
        const auto account = refuse ? std::nullopt : keyAccount(base);
        if (account) {
            const std::string value = trimmedKey(key);
            if (value.empty()) keys_.erase(*account);
            else keys_[*account] = value;
        }
        main_.post([done = std::move(done), ok = bool(account)] { done(ok); });
    }
    void drain() override {}

    /// Sets a key at once, for a test's setup.
    void put(const std::string& host, const std::string& key) { keys_[host] = key; }

    /// How many times a key was asked for: one per request sent.
    int lookups = 0;
    /// Every store refuses, as a locked keyring does.
    bool refuse = false;

private:
    const MainQueue& main_;
    std::map<std::string, std::string> keys_;
};

}  // namespace tovra::test
