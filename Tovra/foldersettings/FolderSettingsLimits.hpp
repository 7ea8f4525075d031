// FolderSettingsLimits.hpp - the folder settings window's sizes, in one place.
#pragma once

namespace tovra {

/// The form's width and the window's height; a taller form scrolls from the cap on.
inline constexpr int kFormWidth = 560;
inline constexpr int kWindowHeight = 400;
inline constexpr int kWindowHeightCap = 620;
inline constexpr int kMargin = 20;
inline constexpr int kRowSpacing = 10;
inline constexpr int kColumnSpacing = 12;
inline constexpr int kFieldWidthChars = 28;

}  // namespace tovra
