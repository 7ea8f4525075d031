// HeadingCommands.hpp - Tools ▸ Rename Heading… and Tools ▸ Extract Section…: the page names the
// heading or section at the caret, and its sheet opens on the editor window.
#pragma once

#include <functional>
#include <memory>

#include "platform/AliveToken.hpp"

namespace tovra {

class HeadingEdits;
class JobHost;
class LinkService;
class Scheduler;
class WindowContext;

namespace HeadingCommands {

/// What the sheets carry their plans out with; without a service or edits nothing opens.
struct Services {
    Scheduler& scheduler;
    LinkService* service = nullptr;
    HeadingEdits* edits = nullptr;
    /// Rings instead of the window's error bell (tests count the rings).
    std::function<void()> bell = {};
};

enum class Sheet { renameHeading, extractSection };

/// Opens `sheet` for the caret of `window`, whose host `host` is, unless the page is not
/// attached, the sheet is open already or the document has no file. The page's reply is
/// dropped once `alive` expired; a failed or empty one rings the bell.
void open(Sheet sheet, WindowContext& window, std::shared_ptr<JobHost> host, AliveToken::Watch alive,
          const Services& services);

}  // namespace HeadingCommands

}  // namespace tovra
