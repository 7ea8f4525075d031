// ChecksFeature.hpp - Tools ▸ Check Links… and File ▸ Export To ▸ Folder or ZIP… of a window:
// the actions, and the link-check and portable-copy windows in the window's tool slots.
#pragma once

#include <memory>

#include "checks/CheckRuns.hpp"
#include "editor/WindowFeature.hpp"

namespace tovra {

class ChecksFeature final : public WindowFeature {
public:
    explicit ChecksFeature(WindowContext& context);

    /// "checkDocumentLinks", "checkFolderLinks" and "createPortableCopy".
    void install(WindowKinds& kinds, Gio::ActionMap& actions) override;
    void validate(const CommandFacts& facts) override;
    /// Its actions and when the window's facts enable them.
    static std::span<const ActionRule> rules();

    /// Opens this window's link check in the scope given, or runs the open one again in it;
    /// nothing unless the page is attached and the document has a file.
    void showDocumentCheck(bool folder);
    /// Opens this window's portable copy, or brings the open one forward as it is.
    void createPortableCopy();

    /// Where issues open; the file manager and the application's open by default.
    CheckRuns::Places places;

private:
    bool usable() const;

    Gio::ActionMap* actions_ = nullptr;
};

std::shared_ptr<WindowFeature> makeChecks(WindowContext& context);

}  // namespace tovra
