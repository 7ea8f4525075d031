// RichText.hpp - the HTML of a copy made fit for rich text (formulas as TeX, no remote
// images) and turned into RTF by `pandoc`.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace tovra::RichText {

/// `html` with each MathML element that carries a TeX annotation replaced by that TeX between
/// "$$" (display) or "$" (inline); elements without one stay as they are.
std::string mathToTex(const std::string& html);
/// `html` without the images whose source is remote (http, https or "//").
std::string dropRemoteImages(const std::string& html);

/// RTF of `html` (after both passes above) made by `pandoc`, which gets the HTML on its
/// standard input; none when `pandoc` is missing, fails, answers nothing or takes longer than
/// `limit`. Blocks: call it off the main thread.
std::optional<std::string> toRtf(const std::string& html, std::chrono::milliseconds limit);

}  // namespace tovra::RichText
