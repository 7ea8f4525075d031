// WindowKinds.cpp - the window's own kind table.
#include "editor/WindowKinds.hpp"

#include <stdexcept>

#include "web/PageKinds.hpp"
#include "web/WebViewOwner.hpp"

namespace tovra {

void WindowKinds::on(FromPageKind kind, Handler handler) {
    if (!PageKinds::isFromPage(kind.name))
        throw std::invalid_argument("pages do not post " + std::string(kind.name));
    if (!handler) throw std::invalid_argument("no handler for " + std::string(kind.name));
    if (!handlers_.emplace(std::string(kind.name), std::move(handler)).second)
        throw std::invalid_argument(std::string(kind.name) + " has a handler already");
}

bool WindowKinds::handles(std::string_view kind) const { return handlers_.find(kind) != handlers_.end(); }

bool WindowKinds::dispatch(const BridgeMessage& message) const {
    const auto entry = handlers_.find(message.kind);
    if (entry == handlers_.end()) return false;
    entry->second(message);
    return true;
}

}  // namespace tovra
