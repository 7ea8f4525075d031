// OfferedFake.hpp - the base of a test's fake interface that offers itself to the windows.
#pragma once

#include <memory>

#include "editor/WindowOffers.hpp"

namespace tovra::test {

/// Offered as `Interface` on the given registry while it lives.
template <class Interface>
class OfferedFake : public Interface {
public:
    explicit OfferedFake(const std::shared_ptr<WindowOffers>& offers)
        : offer_(WindowOffers::hold<Interface>(offers, *this)) {}

private:
    WindowOffers::Offer offer_;
};

}  // namespace tovra::test
