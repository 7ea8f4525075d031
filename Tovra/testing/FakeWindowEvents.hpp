// FakeWindowEvents.hpp - what the application hears of a window, as a test counts it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "editor/WindowEvents.hpp"
#include "testing/OfferedFake.hpp"

namespace tovra::test {

/// Offered on the given registry while it lives; a call the test left empty does nothing.
class FakeWindowEvents final : public OfferedFake<WindowEvents> {
public:
    using OfferedFake::OfferedFake;

    std::function<void(const std::shared_ptr<EditorController>&)> onWindowsItem;
    std::function<void(const std::shared_ptr<EditorController>&)> onRestorable;
    std::function<void(const std::string&, const std::string&)> onEditorError;

    void windowsItem(const std::shared_ptr<EditorController>& window) override {
        if (onWindowsItem) onWindowsItem(window);
    }
    void restorable(const std::shared_ptr<EditorController>& window) override {
        if (onRestorable) onRestorable(window);
    }
    void editorError(const std::string& message, const std::string& stack) override {
        if (onEditorError) onEditorError(message, stack);
    }
};

}  // namespace tovra::test
