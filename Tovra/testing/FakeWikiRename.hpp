// FakeWikiRename.hpp - the link service as file operations see it, with nothing to rewrite.
#pragma once

#include <filesystem>
#include <functional>

#include "folders/WikiRename.hpp"

namespace tovra::test {

/// Runs idle work at once and rewrites no link; busy when the test says so.
class FakeWikiRename final : public WikiRename {
public:
    bool busy() const override { return isBusy; }
    void whenIdle(std::function<void()> work) override { work(); }
    void update(const std::filesystem::path&, const std::filesystem::path&, const std::filesystem::path&,
                bool) override {}
    bool isBusy = false;
};

}  // namespace tovra::test
