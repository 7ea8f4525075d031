// DailyNote.cpp - choosing the plan, reading the vault's settings and the template, and making
// today's note without ever replacing one.
#include "folders/DailyNote.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "TovraCore/Functions.hpp"
#include "folders/Alerts.hpp"
#include "folders/FolderError.hpp"
#include "folders/FolderLimits.hpp"
#include "folders/NoteFile.hpp"
#include "folders/Paths.hpp"
#include "folders/ProjectConfiguration.hpp"
#include "platform/PathNames.hpp"
#include "platform/ReadFile.hpp"
#include "shell/Localization.hpp"

namespace fs = std::filesystem;

namespace tovra::DailyNote {

namespace {

// Finds today's note, makes it when nothing has its name yet, and shows it. openToday picks one of
// two routes: openWorkspaceToday for a project whose own settings turn daily notes on, else
// openLegacyToday, which reads the settings of a vault around the base folder. Both ask the core
// for a plan, test its path with taken, then make folders, write and open in that order. The
// workspace route throws and openToday turns the exception into an alert; the legacy route shows
// alerts itself and goes on without a template it can't use.
struct Inputs {
    TovraCore::Moment at;
    TovraCore::DateNames names;
};

// Called once per command, so the plan and the template text share one moment: a command run
// around midnight can't name the note for one day and fill it for the next.
Inputs inputs(const Services& services) {
    return {services.now ? services.now() : now(), services.names ? services.names() : names()};
}

// lstat looks at the name itself, so a link whose target is gone still counts as taken and no note
// is made in its place. A failing lstat reads as free; createNoteFile then has the last word.
bool taken(const fs::path& path) {
    struct ::stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

void alert(const Services& services, const char* message, std::string detail) {
    services.alerts.show({Localization::title(message), std::move(detail), {}});
}

void open(const fs::path& note, NoteWindow* editor, const Services& services) {
    if (editor) {
        editor->openInPlace(note);
        return;
    }
    if (!services.openDocument) return;
    // The callback captures the Alerts object, not `services`, so it doesn't need the Services
    // struct if it runs later; the Alerts object must still be there.
    services.openDocument(note, [&alerts = services.alerts](std::optional<Alert> error, NoteWindow*) {
        if (error) alerts.show(std::move(*error));
    });
}

FolderError folderNotMade(const fs::path& folder, int code) {
    return FolderError::system(Localization::format("The folder “%@” couldn’t be created.", {displayBaseName(folder)}),
                               code, folder);
}

FolderError noteNotMade(const fs::path& note, int code) {
    return FolderError::system(Localization::format("The file “%@” couldn’t be saved.", {displayBaseName(note)}), code,
                               note);
}

void makeFolders(const fs::path& note) {
    std::error_code error;
    fs::create_directories(note.parent_path(), error);
    if (error) throw folderNotMade(note.parent_path(), error.value());
}

// A note that appeared meanwhile is left as it is.
void write(const fs::path& note, std::string_view text) {
    if (const int code = createNoteFile(note, text); code != 0 && code != EEXIST) throw noteNotMade(note, code);
}

std::string readTemplate(const fs::path& file) {
    int error = 0;
    auto text = readFile(file, {.limit = kWorkspaceTemplateLimit}, &error);
    if (!text) {
        if (error == EFBIG) throw FolderError::unreadableTemplate();
        throw FolderError::system(Localization::format("The file “%@” couldn’t be read.", {displayBaseName(file)}),
                                  error, file);
    }
    if (!isValidUtf8(*text)) throw FolderError::unreadableTemplate();
    return std::move(*text);
}

void openWorkspaceToday(const fs::path& root, const TovraCore::WorkspaceSettings& settings, NoteWindow* editor,
                        const Services& services) {
    const auto [at, dateNames] = inputs(services);
    const auto rootPath = root.string();
    const auto plan = TovraCore::workspaceDailyPlan(rootPath, settings, at, dateNames);
    const fs::path note = plan.note;
    if (!taken(note)) {
        // The template is read before folders are made, so one that can't be read throws without
        // leaving new folders behind. An existing note skips all this and opens even when its
        // template is broken.
        std::string text;
        if (plan.template_)
            text = TovraCore::fillTemplate(readTemplate(*plan.template_), note.stem().string(), "", "", at, dateNames);
        makeFolders(note);
        // Planned again after the folders were made: they must still lead inside the project.
        TovraCore::workspaceDailyPlan(rootPath, settings, at, dateNames);
        write(note, text);
    }
    open(note, editor, services);
}

// One of the vault's settings files as a JSON object; empty when it is missing or unusable.
nlohmann::json vaultSettings(const std::optional<std::string>& vault, const char* name) {
    if (!vault) return nlohmann::json::object();
    const auto text = readFile(fs::path(*vault) / ".obsidian" / (std::string(name) + ".json"),
                               {.limit = kVaultSettingsLimit});
    if (!text) return nlohmann::json::object();
    // With exceptions off, broken JSON comes back as a discarded value, which isn't an object and
    // so ends as the empty object too.
    auto value = nlohmann::json::parse(*text, nullptr, false);
    return value.is_object() ? value : nlohmann::json::object();
}

// A missing key and a value of another type, such as a number, both give an empty string, so a
// badly typed setting acts like one not set.
std::string textOf(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// For "  Daily " the first kept character is at 2 and the last at 6, so substr takes 6 - 2 + 1 = 5
// characters. Text of only spaces and tabs has no start and gives an empty string.
std::string trimmedOfSpaces(const std::string& text) {
    const auto start = text.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

void openLegacyToday(const fs::path& base, NoteWindow* editor, const Services& services) {
    struct ::stat st {};
    // The core takes paths as UTF-8 and would repair other bytes into another folder.
    if (!isValidUtf8(base.native()) || ::stat(base.c_str(), &st) != 0) {
        alert(services, "Couldn’t create today’s note.",
              Localization::format("The folder “%@” isn’t available.", {displayBaseName(base)}));
        return;
    }
    const auto vault = TovraCore::vaultOf(base.string());
    const auto daily = vaultSettings(vault, "daily-notes");
    const auto templateName = trimmedOfSpaces(textOf(daily, "template"));
    const auto [at, dateNames] = inputs(services);
    // The vault's settings are outside input: the core refuses them when they would lead out
    // of the vault through a link, and plans in the base folder instead.
    const auto plan = TovraCore::dailyPlan(base.string(), vault, textOf(daily, "folder"), textOf(daily, "format"),
                                           templateName, at, dateNames);
    const fs::path note = plan.note;
    if (taken(note)) {
        open(note, editor, services);
        return;
    }
    std::string text;
    bool templateFailed = false;
    // Without a vault or a template name the note is simply empty. With both, a plan that has no
    // template path, a failed read and text that isn't UTF-8 all set the flag, and the note is
    // still made, empty.
    if (vault && !templateName.empty()) {
        const auto templateText =
            plan.template_ ? readFile(*plan.template_, {.limit = kVaultTemplateLimit - 1}) : std::nullopt;
        if (!templateText || !isValidUtf8(*templateText)) {
            templateFailed = true;
        } else {
            const auto templates = vaultSettings(vault, "templates");
            text = TovraCore::fillTemplate(*templateText, note.stem().string(), textOf(templates, "dateFormat"),
                                           textOf(templates, "timeFormat"), at, dateNames);
        }
    }
    try {
        makeFolders(note);
        write(note, text);
    } catch (const FolderError& error) {
        alert(services, "Couldn’t create today’s note.", error.message());
        return;
    }
    open(note, editor, services);
    // Told last, once the note exists: when making it fails, the return above leaves only that
    // alert.
    if (templateFailed)
        alert(services, "Couldn’t read the daily note template.",
              Localization::format("Today’s note was created without “%@”.", {templateName}));
}

}  // namespace

void openToday(NoteWindow* editor, const Services& services) {
    if (editor) editor->refreshRoot();
    const auto root = editor ? editor->root() : std::nullopt;
    // A selected folder without a root stops here; falling through would put the note in the
    // quick-notes folder instead.
    if (editor && editor->selectedFolder() && !root) {
        alert(services, "Couldn’t create today’s note.", FolderError::unavailable().message());
        return;
    }
    if (root) {
        std::optional<ProjectConfiguration::Configuration> configuration;
        try {
            configuration = ProjectConfiguration::configuration(*root);
        } catch (const std::exception& error) {
            alert(services, "Couldn’t open today’s note.", errorDetail(error));
            return;
        }
        if (configuration->source && configuration->settings.useDailyNotes) {
            try {
                openWorkspaceToday(*root, configuration->settings, editor, services);
            } catch (const std::exception& error) {
                alert(services, "Couldn’t open today’s note.", errorDetail(error));
            }
            // Returns after a failure as well: a project with its own daily notes never falls back
            // to the vault's plan.
            return;
        }
    }
    const auto base = root ? *root : services.quickNoteFolder();
    openLegacyToday(standardized(base), editor, services);
}

}  // namespace tovra::DailyNote
