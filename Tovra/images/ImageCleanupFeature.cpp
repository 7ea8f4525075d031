// ImageCleanupFeature.cpp - the clean-up runs in two scans: one to offer the list and a fresh
// one after the user confirmed, since any document may have been edited while the list was open.
// Each run holds its own document, folder and choice; the command keeps no state of its own.
#include "images/ImageCleanupFeature.hpp"

#include <gtkmm.h>

#include "document/MarkdownDocument.hpp"
#include "editor/AppDocuments.hpp"
#include "editor/CommandRules.hpp"
#include "editor/EditorServices.hpp"
#include "editor/WindowContext.hpp"
#include "images/CleanupList.hpp"
#include "platform/PathNames.hpp"
#include "shell/Localization.hpp"
#include "ui/Alert.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

// Finds files in a document's images folder that nothing refers to, lets the user tick them in an
// alert and hands the ticked ones to the mover. Control runs from cleanUpImages through a scan to
// offer, then to moveChosen and through a second scan to ImageCleanup::trash. The document, the
// folder and the shared CleanupChoice travel inside the callbacks. These hold the feature and the
// document weakly, so a run ends quietly when the feature is gone.
constexpr const char* kAction = "cleanUpImages";

// It reads the note's folder and may delete from it.
constexpr ActionRule kCleanupRules[] = {
    {kAction, [](const CommandFacts& f) { return f.hasFile && !f.readOnly; }}};

// "3 Unused Images", in the interface language's plural form.
std::string unusedTitle(std::size_t count) {
    // The cast gives the signed 64-bit value that %lld expects; std::size_t is unsigned.
    return Localization::formatCount("%lld Unused Image", "%lld Unused Images", static_cast<std::int64_t>(count));
}

}  // namespace

ImageCleanupFeature::ImageCleanupFeature(WindowContext& context) : WindowFeature(context) {}

ImageCleanupFeature::~ImageCleanupFeature() = default;

std::shared_ptr<WindowFeature> makeImageCleanup(WindowContext& context) {
    return std::make_shared<ImageCleanupFeature>(context);
}

void ImageCleanupFeature::install(WindowKinds&, Gio::ActionMap& actions) {
    actions_ = &actions;
    // The action group outlives the feature, so the handler holds it weakly and an activation
    // after the feature's end does nothing.
    actions.add_action(kAction, [weak = weakFrom(this)] {
        if (const auto self = weak.lock()) self->cleanUpImages();
    });
}

void ImageCleanupFeature::validate(const CommandFacts& facts) {
    // Before install has run there are no actions to enable, and the call does nothing.
    if (actions_) applyRules(*actions_, kCleanupRules, facts);
}

std::span<const ActionRule> ImageCleanupFeature::rules() { return kCleanupRules; }

void ImageCleanupFeature::showFailure(const ImageCleanup::Failure& failure) {
    const auto [title, message] = ImageCleanup::describe(failure);
    context().presentError(title, message);
}

void ImageCleanupFeature::cleanUpImages() {
    const auto document = context().document();
    // Without a document or a window the command ends silently: there is nothing to scan, or
    // nowhere to show the result.
    if (!document || !context().gtkWindow()) return;
    const auto& services = context().services();
    const auto folder = ImageCleanup::folder(services.defaults, *document);
    // The result holds either a failure or a path. Leaving here on a failure is what makes the
    // std::get below valid; on the wrong alternative it would throw.
    if (const auto* refusal = std::get_if<ImageCleanup::Failure>(&folder)) return showFailure(*refusal);
    const auto images = std::get<fs::path>(folder);
    const std::weak_ptr<MarkdownDocument> weakDocument = document;
    ImageCleanup::unused(images, *document, openDocumentsOf(services.offers), services.mainQueue,
                         [weak = weakFrom(this), weakDocument, images](ImageCleanup::Scan scan) {
                             const auto self = weak.lock();
                             if (!self) return;
                             // The failure is tested before the empty list, or a failed scan with
                             // no results would be reported as "every image is in use".
                             if (scan.failure) return self->showFailure(*scan.failure);
                             if (scan.unused.empty())
                                 return self->context().presentError(
                                     Localization::title("No Unused Images"),
                                     Localization::format("Every image in “%@” is in use.", {displayBaseName(images)}));
                             self->offer(weakDocument, images, std::move(scan.unused));
                         });
}

void ImageCleanupFeature::offer(const std::weak_ptr<MarkdownDocument>& document, const fs::path& folder,
                                std::vector<fs::path> files) {
    // GTK's predefined response ids are negative, so 1 cannot collide with CANCEL.
    enum Response { kMove = 1 };
    // Shared by the list widget and the response handler. The title below counts choice->files,
    // because `files` has been moved from by then.
    auto choice = std::make_shared<CleanupChoice>(std::move(files));
    auto* window = context().gtkWindow();
    // The window becomes the parent only while it is visible; a hidden one leaves the alert
    // without a parent.
    const AlertOptions options{
        .message = unusedTitle(choice->files.size()),
        .detail = Localization::title("The selected images will move to the Trash."),
        .buttons = {{Localization::title("Move to Trash"), kMove, true},
                    {Localization::title("Cancel"), Gtk::ResponseType::CANCEL}},
        .defaultResponse = kMove,
        .parent = window && window->get_visible() ? window : nullptr,
        .closesWithParent = true};
    auto& dialog = showAlert(options, [weak = weakFrom(this), document, folder, choice](int response) {
        const auto self = weak.lock();
        // Cancel and every other response fall through, and the choice is dropped with nothing
        // moved.
        if (self && response == kMove) self->moveChosen(document, folder, choice);
    });
    // The list works on the same CleanupChoice as the handler above, so the ticks reach moveChosen
    // without being passed back.
    dialog.get_message_area()->append(*CleanupList::make(choice));
}

void ImageCleanupFeature::moveChosen(const std::weak_ptr<MarkdownDocument>& weakDocument, const fs::path& folder,
                                     const std::shared_ptr<CleanupChoice>& choice) {
    // The document may have gone while the alert was open; the run then ends with no message.
    const auto document = weakDocument.lock();
    if (!document) return;
    const auto& services = context().services();
    const auto again = ImageCleanup::folder(services.defaults, *document);
    // The ticked paths belong to the folder that was listed. If the document now resolves to
    // another folder, or to a failure (`now` is null), the run stops before scanning; with a list
    // made for notes/images and a folder now at notes/pictures, nothing moves.
    if (const auto* now = std::get_if<fs::path>(&again); !now || *now != folder)
        return context().presentError(
            Localization::title("Images were not cleaned up"),
            Localization::format("“%@” changed while the list was open.", {displayBaseName(folder)}));
    ImageCleanup::unused(
        folder, *document, openDocumentsOf(services.offers), services.mainQueue,
        [weak = weakFrom(this), choice](ImageCleanup::Scan scan) {
            const auto self = weak.lock();
            if (!self) return;
            if (scan.failure) return self->showFailure(*scan.failure);
            // Only what is still unused and still ticked; an image unused since is not moved.
            std::vector<fs::path> selected;
            // Walks the new scan rather than the old list. With a, b and c offered, a and b
            // ticked, and b, c and d unused now, only b is selected: a is in use again or gone, c
            // was not ticked and d was never offered.
            for (const auto& file : scan.unused)
                if (choice->chosen.contains(file)) selected.push_back(file);
            // Documents can also be edited while the second scan runs, so the remaining files are
            // checked against the texts open at this moment, directly before the move. Keep this
            // step last.
            selected = ImageCleanup::stillUnused(
                selected, ImageCleanup::openTexts(openDocumentsOf(self->context().services().offers)));
            const auto failures = ImageCleanup::trash(selected, self->mover_);
            if (failures.empty()) return;
            // One alert covers the whole run: with several failures only the first is named.
            // Success shows nothing.
            const auto& first = failures.front();
            self->context().presentError(
                Localization::format("“%@” could not be moved to the Trash", {displayBaseName(first.file)}),
                first.description);
        });
}

}  // namespace tovra
