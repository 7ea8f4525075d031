// ExportTestSupport.hpp - for the export tests: A4 paper, and one export of a window's document
// run to its end.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "document/PrintInfo.hpp"
#include "editor/EditorWindow.hpp"
#include "export/ExportFeature.hpp"
#include "export/ExportDestination.hpp"
#include "testing/MainLoop.hpp"

namespace tovra::test {

/// A4 paper, as the print dialog names and measures it (in points).
inline PrintInfo a4() {
    PrintInfo info;
    info.paperName = "iso_a4";
    info.paperWidth = 595.2756;
    info.paperHeight = 841.8898;
    return info;
}

/// Exports the document of `exports`' window as `kind` to `file` and waits for the outcome: the
/// error, or none. An export that never finishes within `limit` fails the test.
inline std::optional<AppError> exportAndWait(ExportFeature& exports, ExportFormat::Kind kind,
                                             const std::filesystem::path& file,
                                             const std::optional<ExportProfile>& profile = std::nullopt,
                                             std::chrono::milliseconds limit = kEventLimit) {
    bool finished = false;
    std::optional<AppError> outcome;
    exports.exportDocument(ExportFormat{kind}, file, profile, [&](std::optional<AppError> error) {
        outcome = std::move(error);
        finished = true;
    });
    EXPECT_TRUE(pumpUntil([&] { return finished; }, limit)) << "the export never finished";
    return outcome;
}

}  // namespace tovra::test
