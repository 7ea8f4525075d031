// CompareFeature.hpp - File ▸ Compare With of a window: File… with its chooser, and the
// document's earlier versions listed below it.
#pragma once

#include <memory>

#include "editor/WindowFeature.hpp"

namespace tovra {

class Comparison;
class Comparisons;

class CompareFeature final : public WindowFeature {
public:
    CompareFeature(WindowContext& context, std::shared_ptr<Comparisons> shared);
    ~CompareFeature() override;

    /// "compareWithFile" and "compareWithVersion" (the version's id as target).
    void install(WindowKinds& kinds, Gio::ActionMap& actions) override;
    void validate(const CommandFacts& facts) override;
    /// Its actions and when the window's facts enable them.
    static std::span<const ActionRule> rules();
    /// Whether the document shows or decides a conflict review.
    void addFacts(CommandFacts& facts) const override;

    /// File…: asks for the other file, then compares with it.
    void compareWithFile();
    Comparison& comparison() const noexcept { return *comparison_; }

private:
    Gio::ActionMap* actions_ = nullptr;
    std::shared_ptr<Comparison> comparison_;
};

/// The feature, when the window's services have the application's comparisons; else none.
std::shared_ptr<WindowFeature> makeCompare(WindowContext& context);

}  // namespace tovra
