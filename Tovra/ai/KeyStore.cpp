// KeyStore.cpp - how keys are named and cleaned, apart from any store, so that a program using
// another store links no secret service.
#include "ai/KeyStore.hpp"

#include "ai/AIProvider.hpp"

namespace tovra {

std::optional<std::string> keyAccount(const std::string& base) { return AIProvider::host(base); }

std::string trimmedKey(const std::string& key) {
    const auto first = key.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos) return {};
    const auto last = key.find_last_not_of(" \t\r\n\v\f");
    return key.substr(first, last - first + 1);
}

}  // namespace tovra
