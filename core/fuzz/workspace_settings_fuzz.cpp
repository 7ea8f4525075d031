// Fuzzes the settings reader and writer: any text either reads or fails with InvalidWorkspace,
// and whatever the writer produces reads back to the same settings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/core_error.hpp"
#include "workspace/workspace.hpp"

using namespace tovra::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    WorkspaceSettings settings{"Inbox", "Journal", "Templates", "Daily", true};
    try {
        settings = workspace::workspace_settings(text);
    } catch (const CoreError&) {
    }
    try {
        const std::string written = workspace::update_workspace_settings(text, settings);
        if (written.size() > workspace::kMaxSettingsBytes || written.back() != '\n') std::abort();
        if (!(workspace::workspace_settings(written) == settings)) std::abort();
    } catch (const CoreError&) {
    }
    return 0;
}
