// FakeQuietFiles.hpp - the application's quiet file moves and Trash, as a test answers them.
#pragma once

#include <functional>

#include "editor/QuietFiles.hpp"
#include "testing/OfferedFake.hpp"

namespace tovra::test {

/// Offered while it lives; an unset answer moves or trashes nothing and succeeds.
class FakeQuietFiles final : public OfferedFake<QuietFiles> {
public:
    using OfferedFake::OfferedFake;

    std::function<std::optional<std::string>(const std::filesystem::path&, const std::filesystem::path&)> onMove;
    std::function<std::optional<std::string>(const std::filesystem::path&, const std::string&)> onTrash;

    std::optional<std::string> moveQuietly(const std::filesystem::path& from, const std::filesystem::path& to) override {
        return onMove ? onMove(from, to) : std::nullopt;
    }
    std::optional<std::string> trashFile(const std::filesystem::path& file, const std::string& actionName) override {
        return onTrash ? onTrash(file, actionName) : std::nullopt;
    }
};

}  // namespace tovra::test
