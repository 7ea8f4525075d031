// CompareTitles.hpp - the titles of a document's earlier versions in File ▸ Compare With: each
// version's date, with seconds where two would read alike, and numbers where even those do.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "storage/FileVersion.hpp"

namespace tovra::CompareTitles {

/// Writes a date in the user's language: without seconds, or with them.
using Formatter = std::function<std::string(FileTime date, bool seconds)>;

/// The titles of versions with these dates (none: the store knows no date), in the same order,
/// newest first: a date alone; a date with seconds where two titles would be alike; then equal
/// titles numbered, the newest highest and the oldest " (1)". An undated version is "Unknown
/// Date".
std::vector<std::string> titles(const std::vector<std::optional<FileTime>>& dates, const Formatter& format);

/// ICU's medium date with a short time, or with a medium time for `seconds`, in the process's
/// locale and time zone.
Formatter icuFormatter();

}  // namespace tovra::CompareTitles
