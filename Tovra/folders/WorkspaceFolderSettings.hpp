// WorkspaceFolderSettings.hpp - the folder settings form without its view: the fields as
// edited, what was last read from disk, the error text, and when Revert and Save apply.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "TovraCore/Records.hpp"
#include "folders/ProjectConfiguration.hpp"

namespace tovra {

/// One form for one project folder; it starts unloaded. Main thread only.
class WorkspaceFolderSettings {
public:
    explicit WorkspaceFolderSettings(std::filesystem::path root) : root_(std::move(root)) {}

    const std::filesystem::path& root() const noexcept { return root_; }
    /// What was last read; nothing before the first read and after a failed one.
    const std::optional<ProjectConfiguration::Configuration>& configuration() const noexcept { return configuration_; }
    /// The five fields as the user edits them, exactly as typed.
    TovraCore::WorkspaceSettings& fields() noexcept { return fields_; }
    const TovraCore::WorkspaceSettings& fields() const noexcept { return fields_; }
    /// The message shown under the fields, verbatim.
    const std::optional<std::string>& error() const noexcept { return error_; }

    /// With a configuration read: its folder had no settings file, or a field differs from it.
    bool hasChanges() const;
    /// Revert is enabled with nothing read, or with changes.
    bool canRevert() const { return !configuration_ || hasChanges(); }
    /// Save is the default button; enabled only with changes to what was read.
    bool canSave() const { return configuration_ && hasChanges(); }

    /// The form came on screen: reads the folder unless that was done.
    void appeared();
    /// Reads the folder's settings into the fields. On failure nothing stays read, the error
    /// text is set and the fields keep what the user typed.
    void reload();
    /// Saves the fields over what was read, then reads the file back. On failure the error
    /// text is set and the fields and what was read stay, so the user can correct or revert.
    void save();

private:
    std::filesystem::path root_;
    std::optional<ProjectConfiguration::Configuration> configuration_;
    TovraCore::WorkspaceSettings fields_{{}, {}, {}, {}, false};
    std::optional<std::string> error_;
};

}  // namespace tovra
