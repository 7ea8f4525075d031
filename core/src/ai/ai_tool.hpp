// ai_tool.hpp - the command-line assistants.
#pragma once

#include <cstdint>
#include <string_view>

namespace tovra::core {

/// Cases in wire order.
enum class AiTool : std::int32_t {
    claude = 1,
    codex = 2,
};

/// The executable name of the assistant.
constexpr std::string_view ai_tool_name(AiTool tool) noexcept {
    return tool == AiTool::codex ? "codex" : "claude";
}

}  // namespace tovra::core
