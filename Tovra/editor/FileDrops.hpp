// FileDrops.hpp - what the window's images feature offers its other features: files, links and
// images dropped on the page, inserted into it; a dropped folder opens in the sidebar.
#pragma once

#include "editor/DropRequest.hpp"

namespace tovra {

/// Main thread only; offered through the window (WindowContext::find). A window without it
/// leaves such drops to WebKit.
class FileDrops {
public:
    virtual void dropOnPage(DropRequest request) = 0;

protected:
    ~FileDrops() = default;
};

}  // namespace tovra
