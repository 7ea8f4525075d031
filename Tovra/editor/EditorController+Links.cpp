// EditorController+Links.cpp - following a link of the document: addresses and files go to the
// desktop, notes open in a window of ours, and a file that is not there is said so.
#include <glib.h>
#include <sys/stat.h>

#include <cerrno>

#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/LinkTarget.hpp"
#include "platform/DesktopOpen.hpp"
#include "platform/PathNames.hpp"
#include "shell/Localization.hpp"
#include "TovraCore/Functions.hpp"

namespace tovra {

bool EditorController::openLink(const std::string& href) {
    const auto document = doc_.lock();
    std::optional<std::filesystem::path> folder;
    if (document && document->filePath()) folder = document->filePath()->parent_path();
    const auto target = LinkTarget::resolve(href, folder);
    switch (target.kind) {
        case LinkTarget::Kind::none:
            return false;
        case LinkTarget::Kind::address:
            return openAddress(target.address);
        case LinkTarget::Kind::file:
            break;
    }
    struct ::stat st {};
    if (::stat(target.file.c_str(), &st) != 0) {
        const int error = errno;
        presentError(Localization::format("The file “%@” couldn’t be opened.", {displayBaseName(target.file)}),
                     g_strerror(error));
        return false;
    }
    if (!S_ISDIR(st.st_mode) && TovraCore::isSupported(target.file.filename().string()) &&
        services_->hooks.openDocument) {
        services_->hooks.openDocument(target.file);
        return true;
    }
    return openWithDefaultApplication(target.file);
}

}  // namespace tovra
