// A layer that reaches up into a layer above it.
#include "web/EditorWebView.hpp"
#include "editor/EditorWindow.hpp"
