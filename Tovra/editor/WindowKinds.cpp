// WindowKinds.cpp - the window's own kind table.
#include "editor/WindowKinds.hpp"

#include <stdexcept>

#include "web/WebViewOwner.hpp"

namespace tovra {

void WindowKinds::on(FromPageKind kind, Handler handler) {
    // An empty handler is refused at registration, since calling it in dispatch would throw only
    // once a message came.
    if (!handler) throw std::invalid_argument("no handler for " + std::string(kind.name()));
    // emplace never replaces an entry, so the first handler stays registered when a second one
    // throws.
    if (!handlers_.emplace(std::string(kind.name()), std::move(handler)).second)
        throw std::invalid_argument(std::string(kind.name()) + " has a handler already");
}

bool WindowKinds::handles(FromPageKind kind) const { return handlers_.find(kind.name()) != handlers_.end(); }

bool WindowKinds::dispatch(const BridgeMessage& message) const {
    const auto entry = handlers_.find(message.kind);
    // No handler has run and nothing was replied here, so the message is still the caller's.
    if (entry == handlers_.end()) return false;
    entry->second(message);
    return true;
}

}  // namespace tovra
