// QuickOpenWindow.hpp - what Open Quickly takes from the window it is shown over: the sidebar's
// root folder, the document, and the document's headings with the way to reveal one.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "notes/QuickOpen.hpp"

namespace tovra {

class EditorController;

/// The request for Open Quickly over `editor` (null: over no editor window). The headings are
/// read, and a heading revealed, through the window as it is then; nothing once it is gone.
QuickOpenRequest quickOpenRequest(const std::shared_ptr<EditorController>& editor,
                                  std::vector<std::filesystem::path> recents);

}  // namespace tovra
