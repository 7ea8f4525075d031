// EditorController+Columns.cpp - changes of the window's columns, shown once the page has
// painted at its new width.
#include <gtkmm.h>

#include "editor/ColumnDisplayUpdates.hpp"
#include "editor/ColumnSplit.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorPane.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/PageFrames.hpp"
#include "platform/Guarded.hpp"
#include "platform/Scheduler.hpp"
#include "web/EditorWebView.hpp"

namespace tovra {

void EditorController::changeColumns(bool forcePaint, std::function<void()> presented, std::function<void()> change) {
    if (!attached_ || !web_ || !pane_ || !visible()) {
        if (change) change();
        if (presented) presented();
        return;
    }
    const auto before = pane_->webSize();
    pane_->freezeWeb(true);
    const auto end = services_->displayUpdates->begin([weak = weak_from_this()] {
        if (const auto self = weak.lock(); self && self->pane_) self->pane_->freezeWeb(false);
    });
    auto once = std::make_shared<bool>(false);
    auto finish = [end, once, presented = std::move(presented)] {
        if (std::exchange(*once, true)) return;
        end();
        if (presented) runGuarded(presented, "column change presented");
    };
    if (change) change();
    services_->scheduler.after(services_->limits.columnPaintWait, finish);
    // The new layout is known once GTK has laid the window out, in the frame after the change.
    auto clock = page_->get_frame_clock();
    if (!clock) {
        finish();
        return;
    }
    auto laidOut = std::make_shared<sigc::connection>();
    *laidOut = clock->signal_paint().connect(
        [weak = weak_from_this(), laidOut, finish, forcePaint, before] {
            laidOut->disconnect();
            const auto self = weak.lock();
            if (!self || !self->web_ || (!forcePaint && self->pane_->webSize() == before)) {
                finish();
                return;
            }
            afterTwoFrames(self->web_->webView(), finish);
        });
    clock->request_phase(Gdk::FrameClock::Phase::LAYOUT);
}

}  // namespace tovra
