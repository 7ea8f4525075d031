// Fuzzes the names of downloaded images: any address path and MIME type give one safe file
// name with an image's extension.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "assets/ImageTypes.hpp"
#include "assets/WebImageFetch.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The path, a newline, the MIME type.
    const auto cut = input.find('\n');
    const std::string_view path = input.substr(0, cut);
    const std::string_view type = cut == std::string_view::npos ? std::string_view{} : input.substr(cut + 1);

    const std::string name = tovra::Assets::fetchedName("http://example.com/" + std::string(path), type);
    if (name.empty() || name.size() > 255 || name == "." || name == "..") std::abort();
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) std::abort();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || !tovra::ImageTypes::isImageExtension(name.substr(dot + 1))) std::abort();
    return 0;
}
