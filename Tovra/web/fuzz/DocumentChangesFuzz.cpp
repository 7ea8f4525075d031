// Pages' doc.changes payloads, one per line, against one document: every answer names the
// mirror's revision, an accepted delta leaves the mirror at the revision it named, only a hash
// mismatch diverges, and any other refusal leaves the text as it was.
#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "TovraCore/RopeMirror.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/Clock.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Scheduler.hpp"
#include "web/DocumentSync.hpp"

using namespace tovra;
using nlohmann::json;

namespace {

struct Services {
    GMainContext* context = g_main_context_new();
    MainQueue queue{context};
    ManualClock clock;
    ManualScheduler scheduler{clock};
    DocumentIds ids;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Services services;
    auto document = MarkdownDocument::create({services.queue, services.scheduler, services.clock, services.ids});
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const auto end = input.find('\n');
        const json payload = json::parse(input.substr(0, end), nullptr, false);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        if (payload.is_discarded()) continue;

        const auto before = document->mirror()->snapshot();
        const json answer = DocumentSync::changes(*document, payload, nullptr);
        const auto revision = document->mirror()->revision();
        if (answer.value("revision", ~std::uint64_t{0}) != revision) std::abort();
        const bool resync = answer.contains("resync");
        if (!resync && document->diverged()) std::abort();
        if (resync && !document->diverged() &&
            (revision != before->revision() || document->mirror()->text() != before->text()))
            std::abort();
        // A diverged document takes the page's whole text back.
        if (document->diverged()) DocumentSync::resync(*document, {{"revision", revision + 1}, {"text", "x"}}, nullptr);
    }
    while (g_main_context_iteration(services.context, FALSE)) {
    }
    return 0;
}
