// FakeNoteCommands.hpp - the application's note commands as a test plays them.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "editor/NoteCommands.hpp"
#include "testing/OfferedFake.hpp"

namespace tovra::test {

/// Offered on the given registry while it lives; a call the test left empty does nothing.
class FakeNoteCommands final : public OfferedFake<NoteCommands> {
public:
    using OfferedFake::OfferedFake;

    std::function<void(const std::filesystem::path&)> onShowFolderSettings;
    std::function<void(WindowContext&)> onOpenTodaysNote;
    std::function<void(WindowContext&)> onNewQuickNote;
    std::function<void(const std::filesystem::path&)> onFolderOpened;

    void showFolderSettings(const std::filesystem::path& root) override {
        if (onShowFolderSettings) onShowFolderSettings(root);
    }
    void openTodaysNote(WindowContext& window) override {
        if (onOpenTodaysNote) onOpenTodaysNote(window);
    }
    void newQuickNote(WindowContext& window) override {
        if (onNewQuickNote) onNewQuickNote(window);
    }
    void folderOpened(const std::filesystem::path& folder) override {
        if (onFolderOpened) onFolderOpened(folder);
    }
};

}  // namespace tovra::test
