// RenameOffers.hpp - what the window's context menu offers its other features: the rewrite of a
// renamed image's references, offered to the user, with the rename taken back when refused.
#pragma once

#include <filesystem>

namespace tovra {

struct FileIdentity;

/// Main thread only; offered through the window (WindowContext::find).
class RenameOffers {
public:
    /// `from` was renamed to `to` (the file `identity` names): offers to rewrite the page's
    /// references to it.
    virtual void offerRename(const std::filesystem::path& from, const std::filesystem::path& to,
                             const FileIdentity& identity) = 0;

protected:
    ~RenameOffers() = default;
};

}  // namespace tovra
