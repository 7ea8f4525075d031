// NoteWindow.hpp - the editor window a daily or quick note request came from, as those
// commands see its sidebar, and how they open a note without one.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "folders/Alerts.hpp"

namespace tovra {

class NoteWindow {
public:
    virtual ~NoteWindow() = default;

    /// Finds the chosen root folder again (it may have moved or gone).
    virtual void refreshRoot() = 0;
    /// The folder the user chose as the sidebar's root; nothing when none is chosen.
    virtual std::optional<std::filesystem::path> selectedFolder() const = 0;
    /// The root folder while it is available; nothing when none is chosen or it is gone.
    virtual std::optional<std::filesystem::path> root() const = 0;
    virtual std::optional<std::string> rootBookmark() const = 0;
    virtual std::optional<std::string> rootIdentity() const = 0;
    /// Makes `folder` the root, chosen explicitly, with the bookmark and identity taken in
    /// another window, and finds it again.
    virtual void restoreRoot(const std::filesystem::path& folder, const std::optional<std::string>& bookmark,
                             const std::optional<std::string>& identity) = 0;
    /// Opens `note` in place of the window's document, in the current tab.
    virtual void openInPlace(const std::filesystem::path& note) = 0;
};

/// The answer of an open: the error to show, or the window that now shows the note (null when
/// it has no sidebar to tell).
using OpenNoteDone = std::function<void(std::optional<Alert> error, NoteWindow* window)>;
/// Opens a note through the document controller and shows it; `done` runs later, once.
using OpenNote = std::function<void(const std::filesystem::path& note, OpenNoteDone done)>;

}  // namespace tovra
