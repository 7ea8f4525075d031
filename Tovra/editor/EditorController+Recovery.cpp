// EditorController+Recovery.cpp - a page whose web content process ended is replaced by a fresh
// one; the document, which kept the text, is attached to it again.
#include <glib.h>

#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "platform/Clock.hpp"
#include "platform/MainQueue.hpp"
#include "TovraCore/RopeMirror.hpp"
#include "web/EditorWebView.hpp"
#include "web/WebPool.hpp"

namespace tovra {

void EditorController::webContentDied(EditorWebView& view) {
    if (&view != web_.get()) return;
    attached_ = false;
    const auto document = doc_.lock();
    const std::uint64_t revision = document ? document->mirror()->revision() : 0;
    const auto start = services_->clock.now();
    g_message("web content ended: %s at revision %llu", title_.c_str(), static_cast<unsigned long long>(revision));
    editableWaiters_.push_back([weak = weak_from_this(), start, revision] {
        if (const auto self = weak.lock()) {
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(self->services_->clock.now() - start);
            g_debug("web content recovered: %s in %lld ms at revision %llu", self->title_.c_str(),
                    static_cast<long long>(took.count()), static_cast<unsigned long long>(revision));
        }
    });
    // Not inside the dead view's own signal.
    services_->mainQueue.post([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self) return;
        self->services_->pool->take([weak](std::shared_ptr<EditorWebView> web) {
            if (const auto self = weak.lock()) self->install(std::move(web));
        });
    });
}

}  // namespace tovra
