// WindowFeatures.cpp - the one list of what every editor window gets: a new feature is a folder
// of its own and one line here.
#include "app/WindowFeatures.hpp"

#include "aiactions/AIActionsFeature.hpp"
#include "aidocument/AIDocumentFeature.hpp"
#include "appearance/AppearanceFeature.hpp"
#include "checks/ChecksFeature.hpp"
#include "clipboard/ClipboardFeature.hpp"
#include "compare/CompareFeature.hpp"
#include "contextmenu/ContextMenuFeature.hpp"
#include "documentcommands/DocumentCommands.hpp"
#include "editorcommands/EditorCommandsFeature.hpp"
#include "export/ExportFeature.hpp"
#include "find/FindFeature.hpp"
#include "folderactions/FolderActionsFeature.hpp"
#include "images/ImageCleanupFeature.hpp"
#include "images/ImagesFeature.hpp"
#include "links/FormsFeature.hpp"
#include "links/LinksFeature.hpp"
#include "settingsrequests/SettingsRequestsFeature.hpp"
#include "sidebar/SidebarFeature.hpp"
#include "statistics/StatisticsFeature.hpp"
#include "spelling/SpellingFeature.hpp"
#include "toolbarcustomize/ToolbarCustomizeFeature.hpp"

namespace tovra {

std::vector<WindowFeatureMaker> windowFeatures() {
    return {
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
        makeAppearance,
        makeImages,
        makeImageCleanup,
        makeExport,
        makeFolderActions,
        makeSettingsRequests,
        makeCompare,
        makeChecks,
        makeAIActions,
        makeAIDocument,
    };
}

}  // namespace tovra
