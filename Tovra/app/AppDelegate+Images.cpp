// AppDelegate+Images.cpp - the one image store, web image downloader and uploader of the process,
// handed to every window.
#include "app/AppDelegate.hpp"

#include "assets/AssetStore.hpp"
#include "assets/WebImageFetch.hpp"
#include "editor/EditorServices.hpp"
#include "images/ImageUploader.hpp"

namespace tovra {

void AppDelegate::addImages(EditorServices& editors) {
    if (!assets_) assets_ = std::make_shared<AssetStore>(*defaults_, *mainQueue_);
    editors.assets = assets_;
    if (!webImages_) webImages_ = std::make_shared<WebImageFetcher>(*mainQueue_);
    editors.webImages = webImages_;
    if (!uploader_) uploader_ = std::make_shared<ImageUploader>(*defaults_, *mainQueue_);
    editors.uploader = uploader_;
}

}  // namespace tovra
