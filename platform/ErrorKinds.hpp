// ErrorKinds.hpp - the kinds of failure that several subsystems report in one domain, with the
// numbers they are known by everywhere.
#pragma once

namespace tovra::ErrorKinds {

inline constexpr const char* kDomain = "org.tovra.Tovra.file";

inline constexpr int fileReadNoPermission = 257;
inline constexpr int fileReadCorruptFile = 259;
inline constexpr int fileReadTooLarge = 263;
inline constexpr int featureUnsupported = 3328;

}  // namespace tovra::ErrorKinds
