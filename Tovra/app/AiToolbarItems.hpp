// AiToolbarItems.hpp - the "ai" toolbar item of every window, shown or hidden with the setting
// that turns AI actions on.
#pragma once

namespace tovra {

class ApplicationWindows;
class TovraDocumentController;

/// Shows or hides the "ai" toolbar item of every document window and of the window built ahead.
void showAiToolbarItems(const TovraDocumentController& documents, const ApplicationWindows& windows, bool shown);

}  // namespace tovra
