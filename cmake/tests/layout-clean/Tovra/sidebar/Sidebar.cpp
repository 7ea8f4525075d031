// A feature on the shared layers and its window's narrow face, and app/ wiring it.
#include <nlohmann/json.hpp>

#include "ai/AIProvider.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFeature.hpp"
#include "folders/RootFolder.hpp"
#include "platform/Clock.hpp"
#include "sidebar/Sidebar.hpp"
#include "TovraCore/Records.hpp"
#include "ui/Alert.hpp"
