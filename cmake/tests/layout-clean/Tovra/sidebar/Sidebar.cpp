// A feature on the shared layers, and app/ wiring it.
#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"
#include "folders/RootFolder.hpp"
#include "platform/Clock.hpp"
#include "sidebar/Sidebar.hpp"
#include "TovraCore/Records.hpp"
