// Support.hpp - the addresses of the About window and the Help menu: the product website in
// the interface language and a support message that names the versions.
#pragma once

#include <string>
#include <string_view>

namespace tovra::Support {

inline constexpr std::string_view kWebsiteBase = "https://tovra.app/";
inline constexpr std::string_view kWebsiteHost = "tovra.app";
inline constexpr std::string_view kSupportAddress = "support@tovra.app";

/// The website in `language` ("en" when empty): the base address, the language code and "/".
std::string website(std::string_view language);

/// A "mailto:" address to support with the subject "Tovra" and a body that ends with
/// "Tovra <short> (<build>), <system>" under an em dash.
std::string supportMessage(std::string_view shortVersion, std::string_view buildVersion, std::string_view system);

/// This system for the support message: "Linux" and the kernel release.
std::string systemVersion();

}  // namespace tovra::Support
