// ImageMenu.cpp - the image items of the context menu.
#include "images/ImageMenu.hpp"

#include <algorithm>

#include "assets/Assets.hpp"
#include "assets/ImageFile.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorLimits.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "TovraCore/Functions.hpp"

namespace fs = std::filesystem;

namespace tovra::ImageMenu {

namespace {

// Builds the image part of the context menu from a snapshot of the last right click. items() first
// drops stale or unattached requests, then splits on whether the reference resolves to an existing
// local image file. Local files get file actions, web addresses a download, and the size and
// syntax entries follow where the text may change. The AI entry comes last, behind its own checks.
// Entries carry only an action name and a string target, so nothing is executed here.
MenuEntry item(const char* english, const char* action, const std::string& target) {
    return MenuEntry::command(Localization::title(english), english, action, target);
}

// The bound is exclusive: an age of exactly kContextClickFresh is already stale.
bool fresh(const Clock& clock, Clock::TimePoint at) { return clock.now() - at < kContextClickFresh; }

bool isWebAddress(const std::string& src) {
    std::string path = TovraCore::decodeMarkdownDestination(src, false).path;
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
    return path.starts_with("http://") || path.starts_with("https://");
}

// Whether `file` lies below `folder`, both standardised.
bool inside(const fs::path& file, const fs::path& folder) {
    const auto a = file.lexically_normal().string();
    auto b = folder.lexically_normal().string();
    // Without the closing slash, "/a/img2/x.png" would count as lying in "/a/img".
    if (!b.ends_with('/')) b += '/';
    return a.starts_with(b);
}

void addSize(std::vector<MenuEntry>& out) {
    std::vector<MenuEntry> steps;
    for (const int step : kZoomSteps) {
        const std::string english = std::to_string(step) + " %";
        // The label and the target differ: step 25 shows "25 %" but sends "25".
        steps.push_back(MenuEntry::command(Localization::title(english.c_str()), english, actions::zoom,
                                           std::to_string(step)));
    }
    out.push_back(MenuEntry::submenu(Localization::title("Size"), "Size", std::move(steps)));
    out.push_back(item("Switch Image Syntax", actions::syntax, {}));
}

}  // namespace

std::vector<MenuEntry> uploadItems(const Defaults& defaults, const std::string& src) {
    std::vector<MenuEntry> out{item("Move Image File To…", actions::move, src)};
    if (defaults.get(keys::imageUploader) != UploaderKind::none) out.push_back(item("Upload Image", actions::upload, src));
    return out;
}

std::vector<MenuEntry> items(const Facts& facts) {
    // The presence test must come before the freshness test, which reads the optional.
    if (!facts.image || !fresh(facts.clock, facts.image->second) || !facts.attached || !facts.document) return {};
    auto& document = *facts.document;
    const std::string& src = facts.image->first;
    const bool readOnly = document.readOnly();
    // The click has a time of its own, so an old click in an embedded note does not restrict the
    // image reported now.
    const bool embedded = facts.click && facts.click->embed && fresh(facts.clock, facts.click->at);
    const bool canChange = !readOnly && !embedded;
    std::vector<MenuEntry> out;

    const auto file = Assets::imageFile(document, src);
    // With an error code the status test does not throw; a path that can't be examined counts as
    // missing.
    std::error_code error;
    // Document text can name any file: only an image gets file actions.
    if (file && fs::exists(fs::symlink_status(*file, error)) && Assets::isImageFile(*file)) {
        out.push_back(item("Show Image in File Manager", actions::show, src));
        out.push_back(item("Open Image", actions::open, src));
        if (canChange) {
            // A document without a path gets no copy item, as the image folder is worked out from
            // that path.
            if (const auto& at = document.filePath();
                at && !inside(*file, Assets::folderFor(facts.defaults, document, *at)))
                out.push_back(item("Copy Image Into Image Folder", actions::copy, src));
            out.push_back(item("Rename Image File…", actions::rename, src));
            for (auto& entry : uploadItems(facts.defaults, src)) out.push_back(std::move(entry));
            out.push_back(item("Move Image File to Trash", actions::trash, src));
            addSize(out);
        }
    } else {
        // A local reference whose file is missing or no image also lands here; it fails the
        // address test and is left with the size and syntax items at most.
        if (!readOnly && isWebAddress(src)) out.push_back(item("Download Image Into Image Folder", actions::download, src));
        if (canChange) addSize(out);
    }

    if (readOnly || !facts.click || !fresh(facts.clock, facts.click->at) || !facts.click->alt ||
        !facts.defaults.get(keys::aiEnabled))
        return out;
    // A stored document needs a yes from aiAllowed, and an unset callback counts as no. A document
    // without a path is not asked about.
    if (const auto& at = document.filePath(); at && (!facts.aiAllowed || !facts.aiAllowed(*at))) return out;
    const auto action = std::find_if(facts.ai.begin(), facts.ai.end(), [](const AiAction& a) { return a.change == "alt"; });
    if (action == facts.ai.end()) return out;
    // The separator only divides: when the AI item stands alone, the menu must not start with one.
    if (!out.empty()) out.push_back(MenuEntry::separator());
    const std::string& shown = action->shownName.empty() ? action->name : action->shownName;
    out.push_back(MenuEntry::command(shown, action->name, actions::describe, action->name));
    return out;
}

}  // namespace tovra::ImageMenu
