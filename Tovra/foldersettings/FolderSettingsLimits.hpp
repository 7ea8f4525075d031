// FolderSettingsLimits.hpp - the folder settings window's sizes, in one place.
#pragma once

namespace tovra {

/// The form's width and the window's least height; a taller form scrolls from the settings
/// panes' cap on.
inline constexpr int kFormWidth = 560;
inline constexpr int kWindowHeight = 400;
inline constexpr int kMargin = 20;
inline constexpr int kRowSpacing = 10;
inline constexpr int kColumnSpacing = 12;
inline constexpr int kFieldWidthChars = 28;

}  // namespace tovra
