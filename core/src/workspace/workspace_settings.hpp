// workspace_settings.hpp - the settings a project folder keeps in its own settings file.
#pragma once

#include <string>

namespace tovra::core {

/// The per-folder settings. Paths are relative to the project folder, "/"-separated; the empty
/// path names the project folder itself.
struct WorkspaceSettings {
    std::string inbox;          ///< folder for new notes
    std::string journal;        ///< folder of the daily notes
    std::string templates;      ///< folder of the templates
    std::string dailyTemplate;  ///< template of a new daily note, relative to `templates`; empty: none
    bool useDailyNotes = false; ///< whether daily notes follow these settings

    bool operator==(const WorkspaceSettings&) const = default;
};

}  // namespace tovra::core
