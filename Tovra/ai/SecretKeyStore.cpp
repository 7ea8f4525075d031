// SecretKeyStore.cpp - libsecret's synchronous calls on a queue of their own.
#include <libsecret/secret.h>

#include "ai/KeyStore.hpp"
#include "platform/MainQueue.hpp"
#include "platform/SerialQueue.hpp"

namespace tovra {
namespace {

// Both the "service" attribute of each item and the start of its label. Items stored under another
// value would no longer be found.
constexpr const char* kService = "Tovra AI";

/// Items made by other tools (secret-tool) carry no schema name: match the attributes only.
const SecretSchema* schema() {
    // Static, because schema() hands out its address. The entry with a null name ends the
    // attribute list.
    static const SecretSchema value = {
        "org.tovra.Tovra.ApiKey",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SecretSchemaAttributeType(0)}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &value;
}

}  // namespace

// The queue belongs to this store alone, so its blocking calls hold up no other work.
SecretKeyStore::SecretKeyStore(const MainQueue& main) : main_(main), queue_(std::make_unique<SerialQueue>()) {}

// Defined here because the header only declares SerialQueue, and deleting the queue needs the full
// type.
SecretKeyStore::~SecretKeyStore() = default;

void SecretKeyStore::key(std::string base, std::function<void(std::optional<std::string>)> done) {
    // The lookup can block while the user unlocks the store, so it runs off the main thread. Jobs
    // run in order: a key() made after a setKey() sees the new value.
    queue_->async([this, base = std::move(base), done = std::move(done)]() mutable {
        std::optional<std::string> found;
        if (const auto account = keyAccount(base)) {
            GError* error = nullptr;
            gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", kService, "account",
                                                        account->c_str(), nullptr);
            // Text that is not valid UTF-8 counts as no key. trimmedKey() makes a copy, so the
            // original can be freed right after.
            if (secret && g_utf8_validate(secret, -1, nullptr)) found = trimmedKey(secret);
            if (secret) secret_password_free(secret);
            if (error) g_error_free(error);  // the reason may name the item; it is not logged
        }
        // Posted on every path, also without a host or after an error, so the caller gets its
        // answer once.
        main_.post([done = std::move(done), found = std::move(found)] { done(found); });
    });
}

void SecretKeyStore::setKey(std::string key, std::string base, std::function<void(bool)> done) {
    queue_->async([this, key = std::move(key), base = std::move(base), done = std::move(done)]() mutable {
        bool ok = false;
        // Without a host there is nothing to file the key under, and `ok` stays false.
        if (const auto account = keyAccount(base)) {
            const std::string value = trimmedKey(key);
            GError* error = nullptr;
            if (value.empty()) {
                // Deleting a key that is not there succeeds.
                secret_password_clear_sync(schema(), nullptr, &error, "service", kService, "account", account->c_str(), nullptr);
                // Success is judged by the error alone, since the call's return value only says
                // whether something was removed.
                ok = !error;
            } else {
                // The name a keyring program shows, for example "Tovra AI (api.openai.com)".
                // Lookups go by the attributes, not by this text.
                const std::string label = std::string(kService) + " (" + *account + ")";
                ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
                                                &error, "service", kService, "account", account->c_str(), nullptr);
                ok = ok && !error;
            }
            if (error) g_error_free(error);
        }
        main_.post([done = std::move(done), ok] { done(ok); });
    });
}

// Waits for the queued store calls. The answers they posted may still be waiting on the main
// thread.
void SecretKeyStore::drain() { queue_->sync(); }

}  // namespace tovra
