// AppDelegate+Images.cpp - the one image store of the process, handed to every window.
#include "app/AppDelegate.hpp"

#include "assets/AssetStore.hpp"
#include "editor/EditorServices.hpp"

namespace tovra {

void AppDelegate::addImages(EditorServices& editors) {
    if (!assets_) assets_ = std::make_shared<AssetStore>(*defaults_, *mainQueue_);
    editors.assets = assets_;
}

}  // namespace tovra
