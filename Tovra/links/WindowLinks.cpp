// WindowLinks.cpp
#include "links/WindowLinks.hpp"

#include <gio/gio.h>

#include <atomic>
#include <optional>

#include <nlohmann/json.hpp>

#include "doctools/JobHost.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorServices.hpp"
#include "editor/LinkPort.hpp"
#include "editor/WikiIndex.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"
#include "links/HeadingCommands.hpp"
#include "links/LinksFeature.hpp"
#include "links/LinkLimits.hpp"
#include "platform/AliveToken.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Scheduler.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "web/PageKind.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

// Ids start at 1 and are not reused within the process, so an id a closed window leaves in the
// shared editedNotes set is not taken for a newer port's.
std::uint64_t nextPortId() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// Work that can end late (the backlinks run, the edit notice) carries a watch of alive_ and checks
// it before touching the port. A backlinks run is also tied to its own cancellable, so a newer
// refresh can drop it.
class WindowLinks final : public LinkPort {
public:
    WindowLinks(WindowContext& window, WindowLinksServices services, bool ownRefresh)
        : window_(window), services_(std::move(services)), ownRefresh_(ownRefresh), id_(nextPortId()),
          host_(makeJobHost(window, [alive = alive_.watch()] { return alive.expired(); })) {}

    ~WindowLinks() override { cancelTask(); }

    void embedsChanged(bool filesMoved) override {
        if (!window_.facts().attached()) return;
        if (filesMoved) window_.find<WikiIndex>()->forget();
        window_.call(PageKind::wikiChanged, nlohmann::json::object(), [](BridgeResult) {});
    }

    std::optional<nlohmann::json> wikiReferenceNow(std::string_view name) override {
        // The listing answers at once when it is fresh; otherwise the answer lands here too late
        // and only the scan it starts is of use.
        auto answer = std::make_shared<std::optional<nlohmann::json>>();
        // The shared holder gives a late answer somewhere to land after this call has returned its
        // empty optional.
        window_.find<WikiIndex>()->files([answer, &window = window_, name = std::string(name)](const WikiIndex::Files& files) {
            *answer = wikiReference(window, files, name);
        });
        return *answer;
    }

    // Each call replaces the pending timer, so calls at 0, 1500 and 3000 ms lead to one refresh,
    // kBacklinksRefreshDelay after the last.
    void refreshBacklinksLater() override {
        // The timer belongs to the port, which the window owns: it never outlives the window.
        timer_ = ScopedTimer(services_.scheduler.after(kBacklinksRefreshDelay, [this] { refreshBacklinksNow(); }));
    }

    void refreshBacklinks() override {
        if (!window_.facts().attached()) return;
        // Comes before the exits below, so that a run still going cannot send rows after the null
        // that clears the panel.
        cancelTask();
        const auto& defaults = window_.services().defaults;
        // Remembers the setting this refresh acted on; settingsApplied compares against it.
        shown_ = defaults.get(keys::showBacklinks);
        const auto document = window_.document();
        const auto file = document ? document->filePath() : std::nullopt;
        const auto root = file ? host_->noteSearchRoot() : std::nullopt;
        // Panel off, an untitled document or no search root: the page gets null rather than an
        // empty list, which would still show the panel.
        if (!shown_ || !file || !root) {
            send(nullptr);
            return;
        }
        task_ = g_cancellable_new();
        // The callback holds its own reference to this run's cancellable, because a later refresh
        // puts another one in task_ and the callback must ask about its own run.
        Backlinks::compute(host_, defaults, services_.reads, *file, *root, task_, services_.backlinks,
                           [this, alive = alive_.watch(), task = G_CANCELLABLE(g_object_ref(task_)), file = *file,
                            root = *root](std::optional<nlohmann::json> items) {
                               // Read before the unref, which may drop the last reference.
                               const bool cancelled = g_cancellable_is_cancelled(task);
                               g_object_unref(task);
                               // Up to here only captures are used; from here on members are.
                               if (alive.expired()) return;
                               // An empty list still counts as sent; a missing result, a cancelled
                               // run or a changed note or root does not.
                               const bool sent = items && !cancelled && current(file, root);
                               if (sent) {
                                   g_debug("backlinks of %s: %s", file.c_str(), items->dump().c_str());
                                   send(std::move(*items));
                               }
                               if (services_.computed) services_.computed(sent);
                           });
    }

    void settingsApplied() override {
        if (window_.services().defaults.get(keys::showBacklinks) == shown_) return;
        g_debug("backlinks refresh: settings");
        refreshBacklinks();
    }

    void noteEdited() override {
        const auto& edited = services_.editedNotes;
        // An edit while a notice is pending adds nothing, so the delay runs from the first edit of
        // a burst, unlike the backlinks timer, which starts over.
        if (!edited || edited->contains(id_)) return;
        if (!services_.documentCount || services_.documentCount() < 2) return;
        edited->insert(id_);
        // This timer is not held by the port and may fire after it is gone, hence the copied id
        // and set.
        services_.scheduler.after(kEditNoticeDelay, [this, edited, id = id_, alive = alive_.watch()] {
            // Erased ahead of the checks, so that no exit leaves the id pending and blocks later
            // notices.
            edited->erase(id);
            if (alive.expired() || !window_.document() || !services_.otherWindows) return;
            // Passes false because an edit moves no files: the other windows keep their wiki index
            // and only their pages are told.
            for (auto* other : services_.otherWindows(window_))
                if (auto* links = other->find<LinkPort>()) links->embedsChanged(false);
        });
    }

    void renameHeading() override { openSheet(HeadingCommands::Sheet::renameHeading); }
    void extractSection() override { openSheet(HeadingCommands::Sheet::extractSection); }

private:
    void openSheet(HeadingCommands::Sheet sheet) {
        HeadingCommands::open(sheet, window_, host_, alive_.watch(),
                              {services_.scheduler, services_.service, services_.edits, services_.bell});
    }

    void refreshBacklinksNow() {
        g_debug("backlinks refresh: timer");
        if (!ownRefresh_) {
            if (services_.refresh) services_.refresh(window_);
            return;
        }
        refreshBacklinks();
    }

    /// Whether the window still shows `file` with `root`: rows computed for another note or
    /// root are dropped.
    bool current(const fs::path& file, const fs::path& root) const {
        const auto now = window_.document();
        return now && now->filePath() == file && host_->noteSearchRoot() == root;
    }

    // Leaves task_ null, so a repeated call does nothing. A finished run's cancellable also stays
    // in task_ until this drops it.
    void cancelTask() {
        if (!task_) return;
        g_cancellable_cancel(task_);
        g_object_unref(task_);
        task_ = nullptr;
    }

    void send(nlohmann::json items) {
        if (items.is_null()) g_debug("backlinks cleared");
        window_.call(PageKind::backlinksSet, {{"items", std::move(items)}}, [](BridgeResult) {});
    }

    WindowContext& window_;
    WindowLinksServices services_;
    const bool ownRefresh_;
    const std::uint64_t id_;
    // Declared before host_, whose initializer already takes a watch of it.
    AliveToken alive_;
    std::shared_ptr<JobHost> host_;
    ScopedTimer timer_;
    GCancellable* task_ = nullptr;
    bool shown_ = false;
};

}  // namespace

std::unique_ptr<LinkPort> makeWindowLinks(WindowContext& window, WindowLinksServices services) {
    // Read before services is moved from in the next line.
    const bool own = !services.refresh;
    return std::make_unique<WindowLinks>(window, std::move(services), own);
}

std::unique_ptr<LinkPort> makeWindowLinks(WindowContext& window, Scheduler& scheduler,
                                          std::function<void(WindowContext&)> refresh) {
    WindowLinksServices services{scheduler};
    // An empty refresh becomes a function that does nothing; left empty, the other overload would
    // take it as a request for the window's own refresh.
    services.refresh = refresh ? std::move(refresh) : [](WindowContext&) {};
    return makeWindowLinks(window, std::move(services));
}

}  // namespace tovra
