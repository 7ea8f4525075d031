// SettingsPane.hpp - the settings window's tabs, by their place in the row.
#pragma once

namespace tovra {

enum class SettingsPane : int { general, appearance, editor, markdown, code, math, images, files, export_, pdf, ai };

inline constexpr int kSettingsPaneCount = 11;

}  // namespace tovra
