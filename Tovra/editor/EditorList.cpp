// EditorList.cpp - the live editor window controllers, looked up by identity.
#include "editor/EditorList.hpp"

#include <algorithm>
#include <vector>

#include "editor/EditorController.hpp"

namespace tovra {

namespace {

std::vector<std::weak_ptr<EditorController>>& editors() {
    static std::vector<std::weak_ptr<EditorController>> list;
    return list;
}

// Only live controllers are compared, so an address a gone one left behind matches nothing.
template <class Face>
std::shared_ptr<EditorController> findBy(const Face* face) {
    if (!face) return nullptr;
    for (const auto& held : editors()) {
        auto editor = held.lock();
        if (const Face* its = editor.get(); editor && its == face) return editor;
    }
    return nullptr;
}

}  // namespace

void EditorList::add(const std::shared_ptr<EditorController>& editor) {
    auto& list = editors();
    std::erase_if(list, [](const auto& held) { return held.expired(); });
    list.push_back(editor);
}

std::shared_ptr<EditorController> EditorList::of(const EditorView* view) { return findBy(view); }

std::shared_ptr<EditorController> EditorList::of(const WindowContext& window) { return findBy(&window); }

}  // namespace tovra
