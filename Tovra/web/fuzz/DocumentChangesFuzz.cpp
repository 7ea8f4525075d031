// Pages' doc.changes payloads, one per line after a first byte that chooses the document's
// views, against one document: every answer names the mirror's revision, an accepted delta
// leaves the mirror at the revision it named, and any other refusal leaves the text as it was.
// With one view only a hash mismatch diverges; with another attached view nothing diverges:
// the sender takes the mirror's text, and the other view gets each accepted delta and, when the
// mirror moved anyway, the whole text, never ahead of the mirror.
#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "TovraCore/RopeMirror.hpp"
#include "document/EditorView.hpp"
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

/// A window's page as the document sees it: it counts what it is sent and checks each against
/// the mirror at that moment. Its document owns it.
class RecordingView : public EditorView {
public:
    RecordingView(const MarkdownDocument& document, bool attached) : document_(document), attached_(attached) {}

    bool attached() const override { return attached_; }
    void flush(const std::string&, std::function<void(FlushAnswer)>) override { std::abort(); }
    void setReadOnly(bool) override {}

    void remote(const PageDelta& delta, std::function<void()> stale) override {
        if (!attached_ || delta.revision != document_.mirror()->revision()) std::abort();
        ++remotes;
        stales.push_back(std::move(stale));
    }

    void pull(std::uint64_t revision, const std::string& text, bool) override {
        if (!attached_ || revision != document_.mirror()->revision() || text != document_.mirror()->text()) std::abort();
        ++pulls;
    }

    int remotes = 0;
    int pulls = 0;
    /// The stale calls of the delivered deltas, for the page to make later.
    std::vector<std::function<void()>> stales;

private:
    const MarkdownDocument& document_;
    const bool attached_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Services services;
    if (size == 0) return 0;
    // Bit 0: a second view; bit 1: it is not attached; bit 2: its page says it is behind every
    // delta it gets.
    const std::uint8_t views = data[0];
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    auto document = MarkdownDocument::create({services.queue, services.scheduler, services.clock, services.ids});
    const auto sender = std::make_shared<RecordingView>(*document, true);
    document->addWindowController(sender);
    std::shared_ptr<RecordingView> other;
    if (views & 1) {
        other = std::make_shared<RecordingView>(*document, !(views & 2));
        document->addWindowController(other);
    }
    // Any second view, attached or not, makes the several-windows answer.
    const bool several = other != nullptr;

    while (!input.empty()) {
        const auto end = input.find('\n');
        const json payload = json::parse(input.substr(0, end), nullptr, false);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        if (payload.is_discarded()) continue;

        const auto before = document->mirror()->snapshot();
        const int remotes = other ? other->remotes : 0;
        const int pulls = other ? other->pulls : 0;
        const json answer = DocumentSync::changes(*document, payload, sender.get());
        const auto revision = document->mirror()->revision();
        if (answer.value("revision", ~std::uint64_t{0}) != revision) std::abort();
        if (sender->remotes != 0 || sender->pulls != 0) std::abort();

        const bool resync = answer.contains("resync");
        const bool pull = answer.contains("pull");
        const bool moved = revision != before->revision() || document->mirror()->text() != before->text();
        if (several) {
            // The sender is handed the mirror's text rather than asked for its own.
            if (resync || document->diverged()) std::abort();
            if (pull && answer["pull"] != document->mirror()->text()) std::abort();
            // An accepted delta goes on to the other attached view; a refusal that moved the
            // mirror (a hash mismatch keeps the edit) pulls it, and one that did not leaves it.
            const bool reaches = other->attached();
            if (other->remotes != remotes + (reaches && !pull)) std::abort();
            if (other->pulls != pulls + (reaches && pull && revision != before->revision())) std::abort();
            if (pull && revision == before->revision() && moved) std::abort();
        } else {
            if (pull) std::abort();
            if (!resync && document->diverged()) std::abort();
            if (resync && !document->diverged() && moved) std::abort();
        }
        // A diverged document takes the page's whole text back.
        if (document->diverged()) DocumentSync::resync(*document, {{"revision", revision + 1}, {"text", "x"}}, sender.get());
        // The other page finds itself behind: the document hands it the whole text.
        if (other && (views & 4))
            for (auto& stale : std::exchange(other->stales, {})) stale();
    }
    while (g_main_context_iteration(services.context, FALSE)) {
    }
    return 0;
}
