// ImagesFeature+Files.cpp - the image items of the context menu and what they do, and the page's
// image previews and listing.
#include "images/ImagesFeature.hpp"

#include <gtkmm.h>

#include <nlohmann/json.hpp>

#include "ai/AIActionItem.hpp"
#include "ai/AIProvider.hpp"
#include "assets/Assets.hpp"
#include "assets/AssetStore.hpp"
#include "assets/WebImageFetch.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorServices.hpp"
#include "editor/QuietFiles.hpp"
#include "editor/PreviewControl.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"
#include "editor/WindowKinds.hpp"
#include "images/ImagePreview.hpp"
#include "images/ImageUploader.hpp"
#include "platform/DesktopOpen.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"
#include "platform/SerialQueue.hpp"
#include "settings/Defaults.hpp"
#include "shell/Localization.hpp"
#include "ui/Alert.hpp"
#include "ui/FileChooser.hpp"
#include "web/BridgeValues.hpp"
#include "web/PageKind.hpp"

using nlohmann::json;
namespace fs = std::filesystem;

namespace tovra {

namespace {

// Connects the image commands of the menu and the page to the work on image files. Actions arrive
// with the image's source as a string and reach the feature through a weak pointer. Showing,
// opening, renaming, moving and trashing first resolve that source to a file of the window's
// current document and stop quietly when there is none. Copying, downloading, renaming, moving and
// uploading go on to ImageFileActions with the surroundings fileEnv builds, while Trash goes
// straight to QuietFiles. Previews and listings come as page messages, and a listing replies from
// the main queue after its folder walk.
std::string stringOf(const Glib::VariantBase& parameter) {
    if (!parameter.gobj() || !parameter.is_of_type(Glib::VARIANT_TYPE_STRING)) return {};
    return Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
}

}  // namespace

void ImagesFeature::installImageActions(WindowKinds& kinds, Gio::ActionMap& actions) {
    const auto weak = weakFrom(this);
    // The first four characters of each menu constant are dropped and the rest is registered as
    // the action's name. A new constant passed here must keep a prefix of that length, or its
    // action gets the wrong name. An empty source, which stringOf also gives for a parameter of
    // another type, ends here.
    const auto add = [&](const char* action, void (ImagesFeature::*act)(const std::string&)) {
        actions.add_action_with_parameter(std::string(action).substr(4), Glib::VARIANT_TYPE_STRING,
                                          [weak, act](const Glib::VariantBase& parameter) {
                                              const auto src = stringOf(parameter);
                                              if (const auto self = weak.lock(); self && !src.empty()) ((*self).*act)(src);
                                          });
    };
    namespace a = ImageMenu::actions;
    add(a::show, &ImagesFeature::showImage);
    add(a::open, &ImagesFeature::openImage);
    add(a::rename, &ImagesFeature::renameImageFile);
    add(a::move, &ImagesFeature::moveImageFile);
    add(a::trash, &ImagesFeature::trashImage);
    add(a::upload, &ImagesFeature::uploadImage);
    actions.add_action_with_parameter("copyImageIntoFolder", Glib::VARIANT_TYPE_STRING, [weak](const Glib::VariantBase& p) {
        if (const auto self = weak.lock()) self->copyImage(stringOf(p));
    });
    actions.add_action_with_parameter("downloadImage", Glib::VARIANT_TYPE_STRING, [weak](const Glib::VariantBase& p) {
        if (const auto self = weak.lock()) self->downloadImage(stringOf(p));
    });
    actions.add_action_with_parameter("zoomImage", Glib::VARIANT_TYPE_STRING, [weak](const Glib::VariantBase& p) {
        const auto self = weak.lock();
        const auto text = stringOf(p);
        int percent = 0;
        // Reads the digits by hand: "150" goes 1, 15, 150. Another character gives -1, and later
        // digits can't bring that above zero again, as -1 * 10 + 9 is still -1. The bound is
        // tested before each digit, so 999999 is the largest value accepted, a seventh significant
        // digit gives -1, and the int can't overflow.
        for (const char c : text) percent = c >= '0' && c <= '9' && percent < 100000 ? percent * 10 + (c - '0') : -1;
        if (self && percent > 0) self->zoomImage(percent);
    });
    actions.add_action("switchImageSyntax", [weak] {
        if (const auto self = weak.lock()) self->switchImageSyntax();
    });
    kinds.on(PageKind::imagePreview, [weak](const BridgeMessage& message) {
        // The page is answered at once with an empty object, before the preview is even looked
        // for, so previewImage must not reply to this message again.
        message.reply(json::object());
        if (const auto self = weak.lock()) self->previewImage(message);
    });
    kinds.on(PageKind::imagesList, [weak](const BridgeMessage& message) {
        // listImages sends the reply itself. The empty list below answers for a feature that has
        // gone, so the page isn't left waiting.
        if (const auto self = weak.lock()) return self->listImages(message);
        message.reply(json{{"files", json::array()}});
    });
}

std::vector<MenuEntry> ImagesFeature::imageMenuItems(std::optional<std::pair<std::string, Clock::TimePoint>> image,
                                                     std::optional<ImageMenu::Facts::Click> click,
                                                     std::vector<ImageMenu::AiAction> ai,
                                                     std::function<bool(const fs::path&)> aiAllowed) {
    const auto document = context().document();
    const auto& services = context().services();
    return ImageMenu::items({services.clock, services.defaults, std::move(image), click, context().facts().attached(),
                             document.get(), std::move(ai), std::move(aiAllowed)});
}

std::vector<MenuEntry> ImagesFeature::contextImageItems(
    const std::optional<std::pair<std::string, Clock::TimePoint>>& image, const std::optional<ImageMenuSource::Click>& click) {
    // The click is copied field by field because the menu's source and its facts use separate
    // types; without a click, at stays empty.
    std::optional<ImageMenu::Facts::Click> at;
    if (click) at = ImageMenu::Facts::Click{click->at, click->alt, click->embed};
    std::vector<ImageMenu::AiAction> ai;
    // Only the first action whose change is "alt" is offered, so a second one of that kind would
    // not show up in the image menu.
    for (const auto& action : AIActionItem::all())
        if (action.change == "alt") {
            ai.push_back({action.name, AIActionItem::shownName(action.name), action.change});
            break;
        }
    const auto& defaults = context().services().defaults;
    // The permission is asked for per file, when the menu code calls this, and reads the defaults
    // as they are at that moment. The lambda holds them by reference.
    return imageMenuItems(image, at, std::move(ai),
                          [&defaults](const fs::path& file) { return AIProvider::allowed(defaults, file); });
}

// The document and page are taken when this is called, so work that starts after a dialog should
// build a new Env then, as moveImageFile does in its answer.
ImageFileActions::Env ImagesFeature::fileEnv() {
    const auto weak = weakFrom(this);
    const auto& services = context().services();
    return {context().document(), services.defaults, windowPage(weak, context()),
            [offers = services.offers](const fs::path& from, const fs::path& to) -> std::optional<std::string> {
                // QuietFiles is looked up when the move runs, not when the Env is made, because
                // the offer is withdrawn when its owner goes. An empty result means the file was
                // moved; any text is the reason it wasn't.
                auto* files = offers->find<QuietFiles>();
                if (!files) return Localization::title("The file couldn’t be moved.");
                return files->moveQuietly(from, to);
            },
            [weak](const std::string& message, const std::string& detail) {
                if (const auto self = weak.lock()) self->context().presentError(message, detail);
            }};
}

void ImagesFeature::showImage(const std::string& src) {
    const auto document = context().document();
    const auto file = document ? ImageFileActions::imageOf(*document, src) : std::nullopt;
    if (!file) return;
    showInFileManager(*file, [weak = weakFrom(this)](bool shown) {
        // The answer may come after the window's feature has gone; there is then nowhere to show
        // the error, and it is dropped.
        const auto self = weak.lock();
        if (!shown && self)
            self->context().presentError(Localization::title("The image file couldn’t be shown."),
                                         Localization::title("No file manager or folder viewer is installed."));
    });
}

void ImagesFeature::openImage(const std::string& src) {
    const auto document = context().document();
    const auto file = document ? ImageFileActions::imageOf(*document, src) : std::nullopt;
    // An error is shown only for a file that was found but couldn't be opened; a source that leads
    // to no file is passed over in silence.
    if (file && !openWithDefaultApplication(*file))
        context().presentError(Localization::title("The image file couldn’t be opened."),
                               Localization::title("No application for this kind of picture is installed."));
}

void ImagesFeature::copyImage(const std::string& src, std::function<void()> done) {
    const auto& services = context().services();
    // Without a store nothing is copied, yet done still runs, so a caller waiting for the end of
    // the copy can go on.
    if (!services.assets) return done ? done() : void();
    ImageFileActions::copyImage(fileEnv(), *services.assets, src, std::move(done));
}

void ImagesFeature::downloadImage(const std::string& src, std::function<void(std::optional<std::string>)> done) {
    const auto& services = context().services();
    // A missing store or downloader is reported like a download without a result: done gets an
    // empty optional.
    if (!services.assets || !services.webImages) return done ? done(std::nullopt) : void();
    ImageFileActions::downloadImage(fileEnv(), *services.webImages, *services.assets, src, std::move(done));
}

void ImagesFeature::renameImageFile(const std::string& src) {
    const auto document = context().document();
    Gtk::ApplicationWindow* window = context().gtkWindow();
    const auto file = document ? ImageFileActions::imageOf(*document, src) : std::nullopt;
    // The file is needed here only for the name shown in the dialog. On OK, renameImage gets the
    // source again and works on the document the window has by then.
    if (!file || !window) return;
    const auto name = displayBaseName(*file);
    AlertOptions options;
    options.message = Localization::format("Rename “%@”", {name});
    options.detail = Localization::title("Only links in this document will be updated.");
    options.buttons = {{Localization::title("Rename"), Gtk::ResponseType::OK},
                       {Localization::title("Cancel"), Gtk::ResponseType::CANCEL}};
    options.defaultResponse = Gtk::ResponseType::OK;
    options.parent = window;
    // The field can be made and appended only after showAlert has returned the dialog, while the
    // response handler has to be given beforehand. Both share this pointer, and the handler
    // ignores a response that comes while it is still null.
    auto entry = std::make_shared<Gtk::Entry*>(nullptr);
    auto& dialog = showAlert(options, [weak = weakFrom(this), src, entry](int response) {
        const auto self = weak.lock();
        if (!self || response != Gtk::ResponseType::OK || !*entry) return;
        self->renameImage(src, (*entry)->get_text());
    });
    auto* field = Gtk::make_managed<Gtk::Entry>();
    field->set_text(name);
    field->set_size_request(260, -1);
    field->set_activates_default(true);
    dialog.get_message_area()->append(*field);
    *entry = field;
    field->grab_focus();
    // The name without its extension selected, so typing replaces only that.
    const auto stem = fs::path(name).stem().string();
    // GTK counts characters here, not bytes, so the length is measured as UTF-8. For "café.png"
    // the stem is five bytes but four characters, and the selection runs from 0 to 4, leaving
    // ".png" alone.
    field->select_region(0, static_cast<int>(g_utf8_strlen(stem.c_str(), static_cast<gssize>(stem.size()))));
}

ImageFileActions::Renamed ImagesFeature::renameImage(const std::string& src, const std::string& name) {
    return ImageFileActions::renameImage(fileEnv(), src, name);
}

void ImagesFeature::moveImageFile(const std::string& src) {
    const auto document = context().document();
    Gtk::ApplicationWindow* window = context().gtkWindow();
    const auto file = document ? ImageFileActions::imageOf(*document, src) : std::nullopt;
    if (!file || !window) return;
    // The document and file are fixed before the folder is asked for. The window may show another
    // document when the answer comes, so env.document is set back to the one the image was picked
    // in. An empty folder means that nothing was chosen.
    auto chosen = [weak = weakFrom(this), src, file = *file, document](std::optional<fs::path> folder) {
        const auto self = weak.lock();
        if (!self || !folder) return;
        auto env = self->fileEnv();
        env.document = document;
        ImageFileActions::moveImage(env, src, file, *folder);
    };
    // A chooseFolder_ that has been set takes the place of the dialog; it gets the same starting
    // folder and the same callback, so both ways end in the same move.
    if (chooseFolder_) return chooseFolder_(file->parent_path(), std::move(chosen));
    FileChooserOptions options;
    options.title = Localization::format("Choose the folder to move “%@” to.", {displayBaseName(*file)});
    options.parent = window;
    options.accept = Localization::title("Move");
    options.startFolder = file->parent_path();
    chooseFolder(options, std::move(chosen));
}

// The same move as from the menu, for a caller that already has the folder: there is no dialog, so
// the current document is the right one.
void ImagesFeature::moveImage(const std::string& src, const fs::path& folder) {
    const auto document = context().document();
    const auto file = document ? ImageFileActions::imageOf(*document, src) : std::nullopt;
    if (file) ImageFileActions::moveImage(fileEnv(), src, *file, folder);
}

void ImagesFeature::trashImage(const std::string& src) {
    const auto document = context().document();
    const auto file = document ? ImageFileActions::imageOf(*document, src) : std::nullopt;
    auto* files = context().services().offers->find<QuietFiles>();
    if (!file || !files) return;
    // An empty result is success. Only the message is passed on, as QuietFiles gives no separate
    // detail.
    if (const auto failure = files->trashFile(*file, "Move to Trash")) context().presentError(*failure);
}

void ImagesFeature::uploadImage(const std::string& src) {
    const auto uploader = context().services().uploader;
    if (!uploader) return;
    ImageFileActions::uploadImage(fileEnv(),
                                  [uploader](const fs::path& file, auto done) {
                                      uploader->upload(file, [done](UploadResult result) {
                                          done(result.address, result.error);
                                      });
                                  },
                                  src);
}

void ImagesFeature::zoomImage(int percent) {
    // The page does the zooming as one of its own commands. Its result is ignored, so a refused
    // zoom leaves no message.
    context().call(PageKind::cmdExecute, json{{"commandId", "imageZoom"}, {"args", {{"zoom", percent}}}},
                   [](const BridgeResult&) {});
}

void ImagesFeature::switchImageSyntax() {
    context().call(PageKind::cmdExecute, json{{"commandId", "imageSyntax"}}, [](const BridgeResult&) {});
}

void ImagesFeature::previewImage(const BridgeMessage& message) {
    const auto document = context().document();
    if (!document) return;
    const json* src = bridgeField(message.payload, "src");
    const auto& services = context().services();
    const auto weak = weakFrom(this);
    ImagePreview::Env env{
        [this] { return context().find<PreviewControl>()->askPreview(); },
        [weak]() -> std::optional<std::uint64_t> {
            // An empty answer means that the feature has gone, which differs from the number of an
            // earlier request.
            if (const auto self = weak.lock()) return self->context().find<PreviewControl>()->previewAsked();
            return std::nullopt;
        },
        [weak](const fs::path& file) {
            if (const auto self = weak.lock()) self->context().find<PreviewControl>()->quickLook(file);
        },
        services.webImages.get(), services.scratch};
    // The type is checked before reading because get throws when the JSON value isn't a string. A
    // missing or wrong src is passed on as an empty string.
    ImagePreview::preview(*document, src && src->is_string() ? src->get<std::string>() : std::string(), std::move(env));
}

void ImagesFeature::listImages(const BridgeMessage& message) {
    const auto document = context().document();
    const auto at = document ? document->filePath() : std::nullopt;
    // A document that was never saved has no folder to search around, so the page gets an empty
    // list at once.
    if (!at) return message.reply(json{{"files", json::array()}});
    const auto& services = context().services();
    // The walk carries its own copies of the message and path and doesn't touch the feature, so it
    // can finish after the window has closed. The defaults and main queue are held by reference
    // and must outlive the job.
    auto walk = [message, file = *at, &defaults = services.defaults, &main = services.mainQueue] {
        auto found = ImagePreview::nearbyImages(file.parent_path());
        // Only the search for files belongs to the worker. The references, which depend on the
        // defaults and the document's path, are made on the main queue, and the reply is sent from
        // there too.
        main.post([message, file, found = std::move(found), &defaults] {
            json files = json::array();
            for (const auto& image : found) files.push_back(Assets::reference(defaults, image, file));
            message.reply(json{{"files", files}});
        });
    };
    // The walk is bounded, but never on the main thread where there is another.
    if (services.background) return services.background->async(std::move(walk));
    // Without a background queue the walk blocks here, but its reply still goes through the main
    // queue and so takes the same path.
    walk();
}

}  // namespace tovra
