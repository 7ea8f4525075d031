// WindowKinds.hpp - the page kinds one window answers itself, each taken by the one feature
// that registered it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "web/PageKindTypes.hpp"
#include "web/WebViewOwner.hpp"

namespace tovra {


class WindowKinds {
public:
    /// Answers one message (BridgeMessage), through `message.reply`, now or later.
    using Handler = std::function<void(const BridgeMessage& message)>;

    /// Makes `handler` the window's one handler of `kind`. Throws std::invalid_argument for a
    /// kind another feature took already (a kind pages do not post does not compile).
    void on(FromPageKind kind, Handler handler);
    bool handles(FromPageKind kind) const;
    /// Hands `message` to the handler of its kind; false when the window has none.
    bool dispatch(const BridgeMessage& message) const;

private:
    std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace tovra
