// FakeNoteFiles.hpp - the application's file operations as a test plays them.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "folders/NoteFiles.hpp"
#include "testing/OfferedFake.hpp"

namespace tovra::test {

/// Offered on the given registry while it lives; a call the test left empty moves nothing and
/// makes no file.
class FakeNoteFiles final : public OfferedFake<NoteFiles> {
public:
    using OfferedFake::OfferedFake;

    std::function<std::optional<std::string>(const std::filesystem::path&, const std::filesystem::path&,
                                             const std::optional<std::filesystem::path>&, const std::string&)>
        onMoveFile;
    std::function<std::filesystem::path(const std::filesystem::path&, const std::string&, const std::string&)>
        onCreateFile;

    std::optional<std::string> moveFile(const std::filesystem::path& from, const std::filesystem::path& to,
                                        const std::optional<std::filesystem::path>& root,
                                        const std::string& actionName) override {
        return onMoveFile ? onMoveFile(from, to, root, actionName) : std::nullopt;
    }
    std::filesystem::path createFile(const std::filesystem::path& folder, const std::string& name,
                                     const std::string& text) override {
        return onCreateFile ? onCreateFile(folder, name, text) : std::filesystem::path();
    }
};

}  // namespace tovra::test
