// A feature that reaches past its window's narrow face into the controller.
#include "editor/WindowContext.hpp"
#include "editor/WindowFeature.hpp"
#include "editor/EditorController.hpp"
