// WindowSession.cpp - encoding and validating the window keys, and the session file.
#include "editor/WindowSession.hpp"

#include <nlohmann/json.hpp>

#include "platform/ReadFile.hpp"
#include "storage/AtomicFile.hpp"
#include "storage/DataFolder.hpp"
#include "storage/PathJson.hpp"

namespace tovra {

using nlohmann::json;

// A session file larger than this is not ours to read.
constexpr std::size_t kSessionFileLimit = 4 << 20;

// The key names must match those in readRestorableState. Folder, mode and frame are left out when
// the state has none; the sidebar, file view and notes list keys are written every time.
json encodeRestorableState(const WindowState& state) {
    json keys = json::object();
    if (state.folder) {
        putPath(keys, "tovraFolder", *state.folder);
        // A missing bookmark or identity is written as null, which stringAt turns down as not a
        // string, so it reads back as none.
        keys["tovraFolderBookmark"] = state.folderBookmark ? json(*state.folderBookmark) : json();
        keys["tovraFolderIdentity"] = state.folderIdentity ? json(*state.folderIdentity) : json();
    }
    keys["tovraSidebarShown"] = state.sidebarShown;
    keys["tovraSidebarMode"] =
        sidebarModeName(state.sidebarMode == SidebarMode::outline ? SidebarMode::outline : SidebarMode::files);
    keys["tovraFileView"] = fileViewName(state.fileView);
    keys["tovraNotesListVisible"] = state.notesListVisible;
    if (state.mode)
        keys["tovraMode"] = *state.mode;
    if (state.frame)
        keys[kWindowFrameKey] = toJson(*state.frame);
    return keys;
}

namespace {

// The type is tested before get, which throws on a value of another type; a number or null under
// the key therefore reads as none.
std::optional<std::string> stringAt(const json& keys, const char* key) {
    const auto it = keys.find(key);
    if (it == keys.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

std::optional<bool> boolAt(const json& keys, const char* key) {
    const auto it = keys.find(key);
    if (it == keys.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

}  // namespace

// Each key is judged by itself, so a bad value costs its own field and those that depend on it,
// not the whole restoration. Keys that are not an object give an empty result.
RestoredState readRestorableState(const json& keys, bool hasDocument) {
    RestoredState restored;
    if (!keys.is_object())
        return restored;
    if (const auto view = stringAt(keys, "tovraFileView")) restored.fileView = fileViewNamed(*view);
    restored.notesListVisible = boolAt(keys, "tovraNotesListVisible");
    // The condition tests whether the flag was present, not its value: a saved false still enters
    // and reads the mode, so a hidden sidebar keeps it.
    if ((restored.sidebarShown = boolAt(keys, "tovraSidebarShown"))) {
        if (const auto mode = stringAt(keys, "tovraSidebarMode")) restored.sidebarMode = sidebarModeNamed(*mode);
    }
    // An absent mode equals neither name, so it needs no test of its own.
    if (auto mode = stringAt(keys, "tovraMode"); hasDocument && (mode == "live" || mode == "source"))
        restored.mode = mode;
    // The bookmark and identity belong to the folder and are not read without one.
    if ((restored.folder = getPath(keys, "tovraFolder"))) {
        restored.folderBookmark = stringAt(keys, "tovraFolderBookmark");
        restored.folderIdentity = stringAt(keys, "tovraFolderIdentity");
    }
    if (const auto frame = keys.find(kWindowFrameKey); frame != keys.end())
        restored.frame = frameFrom(*frame);
    return restored;
}

std::filesystem::path standardSessionPath() { return xdgFolder("XDG_CONFIG_HOME", ".config") / "tovra" / "session.json"; }

std::vector<SessionWindow> readSession(const std::filesystem::path& file) {
    ReadOptions options;
    options.limit = kSessionFileLimit;
    const auto bytes = readFile(file, options);
    if (!bytes)
        return {};
    // With exceptions off, malformed text gives a discarded value, which is not an object, so it
    // ends in the same empty list as an unreadable file.
    const json root = json::parse(*bytes, nullptr, false);
    if (!root.is_object() || !root.contains("windows") || !root["windows"].is_array())
        return {};
    std::vector<SessionWindow> windows;
    for (const json& entry : root["windows"]) {
        if (!entry.is_object())
            continue;
        SessionWindow window;
        window.document = getPath(entry, "document");
        if (const auto it = entry.find("state"); it != entry.end() && it->is_object())
            window.state = it->dump(-1, ' ', false, json::error_handler_t::replace);
        // Without a number of its own, each entry is a window of its own.
        const auto group = entry.find("window");
        // The size grows with each entry kept, so entries without a number never share one: the
        // first kept gets -1, the third -3. Skipped entries do not count.
        window.window = group != entry.end() && group->is_number_integer() ? group->get<int>()
                                                                           : -1 - int(windows.size());
        windows.push_back(std::move(window));
    }
    return windows;
}

bool writeSession(const std::filesystem::path& file, const std::vector<SessionWindow>& windows) {
    json list = json::array();
    for (const SessionWindow& window : windows) {
        json entry = json::object();
        if (window.document)
            putPath(entry, "document", *window.document);
        // The state is parsed again so that it nests as an object rather than as quoted text; text
        // that does not parse, or parses to something like a list, is saved as {}.
        json keys = json::parse(window.state, nullptr, false);
        entry["state"] = keys.is_object() ? std::move(keys) : json::object();
        entry["window"] = window.window;
        list.push_back(std::move(entry));
    }
    // This error is not consulted: the result of the write below alone decides what is returned.
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    // By default dump throws on text that is not valid UTF-8; with replace, one odd path or title
    // cannot stop the whole session from being saved.
    const std::string bytes = json{{"windows", std::move(list)}}.dump(2, ' ', false, json::error_handler_t::replace);
    // The write's result tests true on failure, hence the negation. Mode 0600 keeps the file,
    // which names the user's documents, readable by its owner only.
    return !AtomicFile::write(file, bytes, 0600);
}

bool restoresAtLaunch(OnLaunch onLaunch) { return onLaunch == OnLaunch::restore; }

}  // namespace tovra
