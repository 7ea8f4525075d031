// ProjectConfiguration+Settings.cpp - the folder's settings file: its bounded read, the guarded
// save and the quick-notes folder.
#include <cerrno>

#include "TovraCore/Functions.hpp"
#include "folders/DailyNote.hpp"
#include "folders/FolderError.hpp"
#include "folders/FolderLimits.hpp"
#include "folders/Paths.hpp"
#include "folders/ProjectConfiguration.hpp"
#include "platform/PathNames.hpp"
#include "platform/ReadFile.hpp"
#include "shell/Localization.hpp"

namespace fs = std::filesystem;

namespace tovra::ProjectConfiguration {

namespace {

// The core takes paths as UTF-8 text and would repair other bytes into another path.
std::string rootText(const fs::path& root) {
    if (!isValidUtf8(root.native())) throw FolderError::unavailable();
    return root.string();
}

// The folder is there and is still the one `identity` was taken from.
void requireSame(const fs::path& root, const std::string& identityBefore) {
    if (!available(root)) throw FolderError::unavailable();
    const auto now = identity(root);
    if (!now || *now != identityBefore) throw FolderError::unavailable();
}

fs::path settingsFile(const std::string& root) { return TovraCore::workspacePath(root, kSettingsFile, false); }

// The file's text; nothing when there is no file.
std::optional<std::string> configurationSource(const fs::path& file) {
    int error = 0;
    auto text = readFile(file, {.limit = kSettingsFileLimit}, &error);
    if (!text) {
        if (error == ENOENT) return std::nullopt;
        if (error == EFBIG) throw FolderError::unreadableSettings();
        throw FolderError::system(Localization::format("The file “%@” couldn’t be read.", {displayBaseName(file)}),
                                  error, file);
    }
    if (!isValidUtf8(*text)) throw FolderError::unreadableSettings();
    return text;
}

void requireUnchanged(const fs::path& file, const std::optional<std::string>& source) {
    if (configurationSource(file) != source) throw FolderError::settingsChanged();
}

}  // namespace

Configuration configuration(const fs::path& root, const std::function<void()>& afterRead) {
    if (!available(root)) throw FolderError::unavailable();
    const auto before = identity(root);
    if (!before) throw FolderError::unavailable();
    const auto source = configurationSource(settingsFile(rootText(root)));
    if (afterRead) afterRead();
    auto settings = TovraCore::workspaceSettings(source ? *source : "{}");
    const auto after = identity(root);
    if (!after || *after != *before) throw FolderError::unavailable();
    return {root, source, *before, std::move(settings)};
}

void saveConfiguration(const Configuration& configuration, const std::function<void(AtomicFile::Step)>& afterStep) {
    const auto& root = configuration.root;
    const auto& settings = configuration.settings;
    requireSame(root, configuration.identity);
    const auto rootPath = rootText(root);
    const auto text = TovraCore::updateWorkspaceSettings(configuration.source.value_or("{}"), settings);
    // Folders the core refuses now would stop daily and quick notes later: nothing is written.
    for (const auto* folder : {&settings.inbox, &settings.journal, &settings.templates})
        TovraCore::workspacePath(rootPath, *folder, true);
    TovraCore::workspaceDailyPlan(rootPath, settings, DailyNote::now(), DailyNote::names());
    const auto file = settingsFile(rootPath);

    requireSame(root, configuration.identity);
    requireUnchanged(file, configuration.source);
    settingsFile(rootPath);
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error)
        throw FolderError::system(
            Localization::format("The folder “%@” couldn’t be created.", {displayBaseName(file.parent_path())}),
            error.value(), file.parent_path());

    // The same checks once more just before the rename: another window or program may have
    // written the file since.
    std::exception_ptr stale;
    AtomicFile::Options options;
    options.stillCurrent = [&] {
        try {
            requireSame(root, configuration.identity);
            requireUnchanged(file, configuration.source);
            return true;
        } catch (...) {
            stale = std::current_exception();
            return false;
        }
    };
    options.afterStep = afterStep;
    if (const auto failure = AtomicFile::write(file, text, options)) {
        if (stale) std::rethrow_exception(stale);
        throw FolderError::system(Localization::title("Couldn’t save the folder settings."), failure->code.value(), file);
    }
}

fs::path inboxFolder(const fs::path& root) {
    if (!available(root)) throw FolderError::unavailable();
    const auto read = configuration(root);
    // Without a settings file the notes go into the folder itself, whatever the defaults say.
    const std::string relative = read.source ? read.settings.inbox : std::string();
    return standardized(TovraCore::workspacePath(rootText(root), relative, true));
}

}  // namespace tovra::ProjectConfiguration
