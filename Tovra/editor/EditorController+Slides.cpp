// EditorController+Slides.cpp - the window's side of a slide: its columns, its page's hold and
// the web view pinned in the pane while the column moves.
#include <gtkmm.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "editor/ColumnSlides.hpp"
#include "editor/ColumnSplit.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorPane.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/WebHold.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"

namespace tovra {

namespace {

// The sidebar is 0 and the list 1. The same number picks the column in ColumnSplit and its entry
// in slidingTo_, so both depend on this order.
int index(SideColumn column) { return column == SideColumn::sidebar ? 0 : 1; }

// The page's zoom bounds the hold's page units.
constexpr double kZoomMin = 0.5, kZoomMax = 3;

}  // namespace

// Carries the requests of ColumnSlides to the controller, which owns this host; c_ is a plain
// reference, so the host must not outlive the controller.
class EditorControllerSlideHost final : public SlideHost {
public:
    explicit EditorControllerSlideHost(EditorController& controller) : c_(controller) {}

    bool collapsed(SideColumn column) const override { return c_.columns().collapsed(index(column)); }

    bool mayAnimate() const override {
        // Needs an attached web view and a tab that is showing; otherwise the answer is no,
        // whatever the desktop's setting.
        if (!c_.attached() || !c_.web() || !c_.visible()) return false;
        // GTK's own switch for animations stands for the desktop's reduced motion.
        auto settings = Gtk::Settings::get_default();
        return !settings || settings->property_gtk_enable_animations().get_value();
    }

    double zoom() const override {
        return std::clamp(c_.services_->defaults.get(keys::pageZoom), kZoomMin, kZoomMax);
    }

    double paneWidth() const override { return c_.paneWidth(); }

    // Only the named column takes the coming state; the other keeps the one it has now. Collapsing
    // the list while the sidebar is open asks textWidth with sidebar false and list true.
    double comingWidth(SideColumn column, bool collapsed) const override {
        const ColumnSplit& split = c_.columns();
        const bool sidebar = column == SideColumn::sidebar ? collapsed : split.collapsed(0);
        const bool list = column == SideColumn::list ? collapsed : split.collapsed(1);
        return textWidth(split.widget().get_width(), sidebar, list, c_.navWidths());
    }

    void recordWidths() override { c_.recordNavWidths(); }

    // The answer gets a pointer into the bridge result, good only during the callback, or null
    // when the page's call failed. An empty answer is allowed.
    void sendHold(const nlohmann::json& payload, std::function<void(const nlohmann::json*)> answer) override {
        c_.call("view.hold", payload, [answer = std::move(answer)](const BridgeResult& result) {
            if (!answer) return;
            if (result.ok())
                answer(&result.value());
            else
                answer(nullptr);
        });
    }

    void changeColumns(bool forcePaint, std::function<void()> presented, std::function<void()> change) override {
        c_.changeColumns(forcePaint, std::move(presented), std::move(change));
    }

    void pin(const HoldPlacement& placement) override { c_.pinWeb(placement); }

    void unpin() override {
        c_.pinWeb(std::nullopt);
        c_.fitNavigation();
    }

    void setCollapsed(SideColumn column, bool collapsed) override { c_.setColumnCollapsed(column, collapsed); }

    void animate(SideColumn column, bool collapsed, std::function<void()> done) override {
        c_.animateColumn(column, collapsed, std::move(done));
    }

    void slideEnded(std::optional<SideColumn> left) override {
        // An empty `left` is not equal to the list, so the title is refreshed only after a slide
        // of the list.
        if (left == SideColumn::list) c_.synchronizeWindowTitleWithDocumentName();
    }

private:
    EditorController& c_;
};

void EditorController::makeSlides() {
    // The host has to exist first, since ColumnSlides is built from a reference to it.
    slideHost_ = std::make_unique<EditorControllerSlideHost>(*this);
    slides_ = std::make_unique<ColumnSlides>(*slideHost_, services_->scheduler);
}

void EditorController::slide(SideColumn column, bool collapsed) {
    if (slides_) slides_->slide(column, collapsed);
    // The items that show or hide a column are titled by where it is going.
    validateActions();
}

void EditorController::settleSlide(SideColumn column, bool collapsed) {
    if (slides_) slides_->settle(column, collapsed);
    validateActions();
}

// Tells whether the column is open or on its way there. The sources hold the collapsed state, so
// it is negated on return; without columns nothing shows.
bool EditorController::shows(SideColumn column) const {
    if (!columns_) return false;
    if (slides_) {
        // The state asked for last wins: queued, then pending, then the running animation.
        const auto& queued = slides_->queued();
        // Read from the back so the latest entry for the column decides: sidebar queued as
        // collapsed, then as open, gives true.
        for (auto it = queued.rbegin(); it != queued.rend(); ++it)
            if (it->first == column) return !it->second;
        if (const auto pending = slides_->pending(); pending && pending->first == column) return !pending->second;
    }
    // Tests that a target is present, not its value: a target of false means the column is opening
    // and still counts.
    if (const auto& to = slidingTo_[index(column)]) return !*to;
    return !columns_->collapsed(index(column));
}

double EditorController::paneWidth() const { return pane_ ? pane_->webSize().first : 0; }

void EditorController::pinWeb(const std::optional<HoldPlacement>& placement) {
    if (!pane_) return;
    if (placement)
        pane_->webHold().hold(*placement);
    else
        pane_->webHold().release();
}

void EditorController::setColumnCollapsed(SideColumn column, bool collapsed) {
    // A column already in the wanted state returns here, before any widths are recorded.
    if (!columns_ || columns_->collapsed(index(column)) == collapsed) return;
    // Recorded before the split changes, while the columns still have their old layout.
    recordNavWidths();
    columns_->setCollapsed(index(column), collapsed);
}

void EditorController::animateColumn(SideColumn column, bool collapsed, std::function<void()> done) {
    const int i = index(column);
    // Set before the animation starts, so that shows() answers with the target while the column
    // still moves.
    slidingTo_[i] = collapsed;
    columns_->animateCollapsed(i, collapsed, services_->limits.slideDuration,
                               [weak = weak_from_this(), i, done = std::move(done)] {
                                   // Cleared before `done` runs, so a shows() call made from there
                                   // no longer reads this animation's target. The weak pointer
                                   // covers a controller that went away meanwhile.
                                   if (const auto self = weak.lock()) self->slidingTo_[i].reset();
                                   if (done) done();
                               });
}

}  // namespace tovra
