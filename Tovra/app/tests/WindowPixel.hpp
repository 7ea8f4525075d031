// WindowPixel.hpp - what a window shows, read from the X server as a user's screen shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// The colour at (`x`, `y`), fractions of its width and height, of the first mapped window whose
/// title holds `title`, as 0xRRGGBB; nothing while there is no such window.
std::optional<std::uint32_t> windowPixel(const std::string& title, double x, double y);
