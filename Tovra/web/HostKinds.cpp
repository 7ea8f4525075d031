// HostKinds.cpp
#include "web/HostKinds.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "platform/MainQueue.hpp"
#include "shell/LaunchTrace.hpp"
#include "web/BridgeHandler.hpp"
#include "web/BridgeValues.hpp"
#include "web/EditorWebView.hpp"
#include "web/PageKind.hpp"
#include "web/WebViewOwner.hpp"

using nlohmann::json;

namespace tovra {

// Registers the handlers for four page messages, each under Attachment::none. The painted message
// comes in two forms: a static first screen, which is traced and passed to the view's controller,
// and a first frame, which is traced and sets off the pool refill. The ready message records the
// page's own load times, hands over what the page was served with and then marks the view ready.
// The echo returns its payload, and a diagram request becomes a job for the render service. The
// queue is held by reference, so it must outlive the handlers on the bridge.
void registerHostKinds(BridgeHandler& bridge, const MainQueue& mainQueue, HostKindServices services) {
    using Attachment = BridgeHandler::Attachment;
    // refillPool is copied out of the services here, while renderDiagram is moved out further
    // down; neither registration touches the other's member, so their order is free.
    bridge.registerKind(PageKind::diagPainted, Attachment::none,
                        [&mainQueue, refill = services.refillPool](const BridgeMessage& message) {
                            // The static first screen a page was served with, drawn before its editor.
                            if (const json* first = bridgeField(message.payload, "firstScreen");
                                first && first->is_boolean() && first->get<bool>()) {
                                // When its look was put in place, before it was laid out.
                                if (const json* look = bridgeField(message.payload, "look"); look && look->is_object())
                                    for (const auto& [key, label] : {std::pair{"receivedMs", "page received"},
                                                                     std::pair{"parsedMs", "page parsed"},
                                                                     std::pair{"startMs", "first look started"},
                                                                     std::pair{"endMs", "first look applied"}})
                                        if (const json* at = bridgeField(*look, key); at && at->is_number())
                                            LaunchTrace::at(at->get<double>(), label);
                                // A missing or non-numeric time only drops the trace entry; the
                                // reply and the call to the controller still happen.
                                if (const json* at = bridgeField(message.payload, "epochMs"); at && at->is_number())
                                    LaunchTrace::at(at->get<double>(), "first screen drawn");
                                message.reply(std::nullopt);
                                // The view may have no controller at this point, in which case the
                                // message is answered and nothing else follows.
                                if (const auto owner = message.view->controller())
                                    owner->firstScreenShown(*message.view);
                                // Leaving here keeps the pool refill for the later first frame, so
                                // a page that shows both a static screen and a frame asks for one
                                // refill, not two.
                                return;
                            }
                            if (const json* at = bridgeField(message.payload, "epochMs"); at && at->is_number())
                                LaunchTrace::at(at->get<double>(), "first frame drawn");
                            message.reply(std::nullopt);
                            // Posted to the main queue instead of being run inside the message
                            // handler. An empty refillPool is skipped, since calling an empty
                            // std::function throws.
                            if (refill) mainQueue.post(refill);
                        });
    bridge.registerKind(PageKind::editorReady, Attachment::none, [](const BridgeMessage& message) {
        const json* epoch = bridgeField(message.payload, "epochMs");
        const json* start = bridgeField(message.payload, "startMs");
        // Both times must be numbers, or none of the page's times is recorded, the script and
        // module times included. The marks below are made either way.
        if (epoch && epoch->is_number() && start && start->is_number()) {
            LaunchTrace::at(start->get<double>(), "page navigation start");
            // Reading and compiling the script ends where it starts to run; its modules' own
            // set-up ends where the page's body begins.
            for (const auto& [key, label] : {std::pair{"scriptStartMs", "page script started"},
                                             std::pair{"modulesMs", "page modules evaluated"}})
                if (const json* at = bridgeField(message.payload, key); at && at->is_number())
                    LaunchTrace::at(at->get<double>(), label);
            LaunchTrace::at(epoch->get<double>(), "page script ready");
        }
        LaunchTrace::mark("page ready");  // writes the process header first when none was written
        LaunchTrace::webContentStarts();
        // Handed over before markReady, so the view already holds its served attachment when it
        // turns ready.
        if (const json* attached = bridgeField(message.payload, "attached"); attached && attached->is_object())
            message.view->setServedAttachment(*attached);
        message.view->markReady();
        message.reply(std::nullopt);
    });
    bridge.registerKind(PageKind::diagEcho, Attachment::none,
                        [](const BridgeMessage& message) { message.reply(message.payload); });
    bridge.registerKind(PageKind::diagramRender, Attachment::none,
                        [render = std::move(services.renderDiagram)](const BridgeMessage& message) {
                            const json* src = bridgeField(message.payload, "src");
                            const json* dark = bridgeField(message.payload, "dark");
                            // A missing or mistyped source becomes an empty string and the job
                            // still goes ahead; dark is true only for a Bool that is true. The job
                            // carries its own copy of the reply, so a renderer may answer after
                            // this handler has returned.
                            DiagramJob job{src && src->is_string() ? src->get<std::string>() : std::string(),
                                           dark && dark->is_boolean() && dark->get<bool>(),
                                           [reply = message.reply](json drawing) { reply(std::move(drawing)); },
                                           message.view};
                            if (render) {
                                render(std::move(job));
                            } else {
                                // The job has not been moved from on this branch, so its reply is
                                // still usable, and the page gets an answer even with no renderer.
                                job.reply(json::object());
                            }
                        });
}

}  // namespace tovra
