// ApplicationId.hpp - the application's identifier, for the few places that need it without
// the delegate.
#pragma once

namespace tovra {

/// The application's identifier on the session bus.
inline constexpr const char* kApplicationId = "org.tovra.Tovra";

}  // namespace tovra
