// ImageCleanupFeature.hpp - Clean Up Unused Images…: the images of the document's images folder
// that nothing names, offered in a list and moved to the Trash once the user confirms and a
// fresh scan agrees.
#pragma once

#include <filesystem>
#include <memory>

#include "editor/WindowFeature.hpp"
#include "images/ImageCleanup.hpp"

namespace tovra {

struct CleanupChoice;

class ImageCleanupFeature final : public WindowFeature {
public:
    explicit ImageCleanupFeature(WindowContext& context);
    ~ImageCleanupFeature() override;

    /// The window's "cleanUpImages" action.
    void install(WindowKinds& kinds, Gio::ActionMap& actions) override;
    void validate(const CommandFacts& facts) override;
    /// Its actions and when the window's facts enable them.
    static std::span<const ActionRule> rules();

    /// Scans the document's images folder and offers what is unused, or says why nothing is.
    void cleanUpImages();
    /// How the chosen images leave; the Trash unless a test says otherwise.
    void setMover(ImageCleanup::Mover mover) { mover_ = std::move(mover); }

private:
    void offer(const std::weak_ptr<MarkdownDocument>& document, const std::filesystem::path& folder,
               std::vector<std::filesystem::path> files);
    void moveChosen(const std::weak_ptr<MarkdownDocument>& document, const std::filesystem::path& folder,
                    const std::shared_ptr<CleanupChoice>& choice);
    void showFailure(const ImageCleanup::Failure& failure);

    // The feature's own group; its window's controller keeps it longer than the feature.
    Gio::ActionMap* actions_ = nullptr;
    ImageCleanup::Mover mover_ = ImageCleanup::moveToTrash;
};

std::shared_ptr<WindowFeature> makeImageCleanup(WindowContext& context);

}  // namespace tovra
