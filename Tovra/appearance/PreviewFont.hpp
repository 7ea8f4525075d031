// PreviewFont.hpp - the font a theme preview draws its heading in: the first of the theme's CSS
// families that decides, semibold.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <pangomm/fontdescription.h>

namespace tovra {

/// The families Pango offers on this system, read afresh.
std::set<std::string> installedFamilies();
/// The family of the interface font (the desktop's font setting), or "Sans".
std::string interfaceFamily();

/// The family the system's font configuration gives for a generic CSS family ("sans-serif",
/// "serif", "monospace"): what a page that asks for it shows. The generic name when none loads.
std::string resolvedFamily(const std::string& generic);

/// A semibold font of `size` pixels for the first of `families` that decides: "system-ui",
/// "-apple-system", "sans-serif" and "ui-rounded" give the interface font (this desktop has no
/// rounded design), "ui-serif" and "serif" give "Serif", "ui-monospace" and "monospace" give
/// "Monospace", and a name in `installed` (compared exactly) gives that family. Other names are
/// skipped; when none decides, the interface font.
Pango::FontDescription previewFont(double size, const std::vector<std::string>& families,
                                   const std::set<std::string>& installed);
/// The same against the families installed now.
Pango::FontDescription previewFont(double size, const std::vector<std::string>& families);

}  // namespace tovra
