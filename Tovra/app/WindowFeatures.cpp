// WindowFeatures.cpp - the one list of what every editor window gets: a new feature is a folder
// of its own and one line here, or a part of a subsystem in the list of app features.
#include "app/WindowFeatures.hpp"

#include "aidocument/AIDocumentFeature.hpp"
#include "checks/ChecksFeature.hpp"
#include "clipboard/ClipboardFeature.hpp"
#include "compare/CompareFeature.hpp"
#include "contextmenu/ContextMenuFeature.hpp"
#include "documentcommands/DocumentCommands.hpp"
#include "editor/AppFeature.hpp"
#include "editorcommands/EditorCommandsFeature.hpp"
#include "find/FindFeature.hpp"
#include "folderactions/FolderActionsFeature.hpp"
#include "links/FormsFeature.hpp"
#include "links/LinksFeature.hpp"
#include "settingsrequests/SettingsRequestsFeature.hpp"
#include "sidebar/SidebarFeature.hpp"
#include "statistics/StatisticsFeature.hpp"
#include "spelling/SpellingFeature.hpp"
#include "toolbarcustomize/ToolbarCustomizeFeature.hpp"

namespace tovra {

std::vector<WindowFeatureMaker> windowFeatures(const std::vector<std::unique_ptr<AppFeature>>& appFeatures) {
    std::vector<WindowFeatureMaker> list{
        makeSidebar,
        makeFind,
        makeContextMenu,
        makeStatistics,
        makeClipboard,
        makeSpelling,
        makeDocumentCommands,
        makeLinks,
        makeForms,
        makeEditorCommands,
        makeToolbarCustomize,
    };
    const auto addParts = [&](AppFeature::WindowPartsPlace place) {
        for (const auto& feature : appFeatures)
            if (feature->windowPartsPlace() == place)
                for (auto& maker : feature->makeWindowFeatures()) list.push_back(std::move(maker));
    };
    // The subsystems' parts: appearance, images, image clean-up, export.
    addParts(AppFeature::WindowPartsPlace::withSubsystems);
    list.insert(list.end(), {
        makeFolderActions,
        makeSettingsRequests,
        makeCompare,
        makeChecks,
    });
    // The AI actions, whose runs the AI document's part finds.
    addParts(AppFeature::WindowPartsPlace::afterChecks);
    list.push_back(makeAIDocument);
    return list;
}

}  // namespace tovra
