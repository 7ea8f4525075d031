// Defaults.cpp - the two domains, the delayed atomic write and the watch on the file.
#include "settings/Defaults.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <giomm/file.h>
#include <giomm/filemonitor.h>
#include <giomm/init.h>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <shared_mutex>
#include <thread>

#include "platform/ReadFile.hpp"
#include "storage/DataFolder.hpp"
#include "platform/Scheduler.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tovra {

namespace {

// A settings file is a few kilobytes; anything this large is not ours.
constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

// Missing and Unreadable are kept apart because a missing file is a normal first start and equals
// an empty object, while an unreadable one may still hold settings that must not be taken for
// empty.
enum class ReadStatus { Ok, Missing, Unreadable, Invalid };

struct FileRead {
    ReadStatus status;
    json object;  // an object when Ok, empty object when Missing
};

// Never throws on bad content; the status tells the caller what to do. A file refused with EFBIG
// counts as Invalid, so load moves it aside like broken JSON; other read errors leave it in place.
FileRead readSettings(const fs::path& file) {
    int error = 0;
    const auto bytes = readFile(file, {.limit = kMaxFileBytes}, &error);
    if (!bytes) {
        if (error == ENOENT) return {ReadStatus::Missing, json::object()};
        return {error == EFBIG ? ReadStatus::Invalid : ReadStatus::Unreadable, json::object()};
    }
    // Without exceptions a syntax error yields a discarded value, which is not an object. The one
    // check below thus covers broken text, an empty file, and valid JSON such as an array or a
    // number.
    json parsed = json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) return {ReadStatus::Invalid, json::object()};
    return {ReadStatus::Ok, std::move(parsed)};
}

// Returns a copy, so the result stays valid after the caller releases the lock.
std::optional<json> lookup(const json& domain, std::string_view key) {
    const auto it = domain.find(std::string(key));
    if (it == domain.end()) return std::nullopt;
    return *it;
}

}  // namespace

// Holds the state behind Defaults. A change goes into persistent and its key into pending; flush
// merges the file's present content, writes the result and clears pending. It is shared so that
// the timer and the file monitor can hold weak pointers and do nothing once the store is gone.
struct Defaults::Impl : std::enable_shared_from_this<Defaults::Impl> {
    fs::path file;
    Scheduler& scheduler;
    Options options;
    // The thread that builds the store owns it; change checks against this.
    std::thread::id owner = std::this_thread::get_id();

    mutable std::shared_mutex mutex;  // guards the two domains for readers on other threads
    json persistent = json::object();
    json registered = json::object();

    // Owner thread only.
    std::optional<json> lastDisk;  // what the file held at our last read or write
    std::set<std::string> pending;  // keys changed since then
    ScopedTimer writeTimer;
    Glib::RefPtr<Gio::FileMonitor> monitor;
    sigc::connection monitorConnection;
    sigc::signal<void()> changed;

    Impl(fs::path f, Scheduler& s, Options o) : file(std::move(f)), scheduler(s), options(o) {}

    bool onOwnerThread() const { return std::this_thread::get_id() == owner; }

    // A stored value hides the registered one, even when the stored value is a JSON null from the
    // file. Both lookups share one lock, so no change can slip in between them.
    std::optional<json> find(std::string_view key) const {
        std::shared_lock lock(mutex);
        if (auto stored = lookup(persistent, key)) return stored;
        return lookup(registered, key);
    }

    // Takes no lock because it runs in the constructor, before other threads can know the store.
    void load() {
        FileRead read = readSettings(file);
        switch (read.status) {
            case ReadStatus::Ok:
                // Copied here and moved on the next line; the other order would leave persistent
                // without the content.
                persistent = read.object;
                lastDisk = std::move(read.object);
                break;
            case ReadStatus::Missing:
                lastDisk = json::object();
                break;
            // lastDisk stays unset, so the first later read that succeeds is compared with nothing
            // and its content is adopted.
            case ReadStatus::Unreadable:
                g_warning("Settings file %s cannot be read; starting from defaults", file.c_str());
                break;
            case ReadStatus::Invalid: {
                // Keep the user's text: the first write would otherwise replace it.
                const fs::path aside = file.string() + ".invalid";
                // The rename stays in the same folder and replaces an earlier .invalid file, so
                // just the latest rejected text is kept.
                if (::rename(file.c_str(), aside.c_str()) == 0)
                    g_warning("Settings file %s is not a JSON object; moved it to %s", file.c_str(), aside.c_str());
                lastDisk = json::object();
                break;
            }
        }
    }

    // Needs an Impl already owned by a shared_ptr: in Impl's own constructor weak_from_this would
    // be empty and every event would be dropped. A failure only costs live updates, since flush
    // reads the file again anyway.
    void watch() {
        try {
            monitor = Gio::File::create_for_path(file.string())->monitor_file(Gio::FileMonitorFlags::WATCH_MOVES);
            std::weak_ptr<Impl> weak = weak_from_this();
            monitorConnection = monitor->signal_changed().connect(
                [weak](const Glib::RefPtr<Gio::File>&, const Glib::RefPtr<Gio::File>&, Gio::FileMonitor::Event event) {
                    // A change of permissions or times does not alter the content.
                    if (event == Gio::FileMonitor::Event::ATTRIBUTE_CHANGED) return;
                    if (auto self = weak.lock()) self->takeOutsideEdits();
                });
        } catch (const Glib::Error& error) {
            g_warning("Cannot watch settings file %s: %s", file.c_str(), error.what());
        }
    }

    // Adopts the file's content when another program changed it; our own unwritten changes
    // win over the file for the keys they touch. Returns whether a value changed.
    bool mergeDisk() {
        FileRead read = readSettings(file);
        if (read.status == ReadStatus::Unreadable || read.status == ReadStatus::Invalid) {
            return false;  // half-written by an editor, perhaps: wait for the next event
        }
        // Our own writes also raise monitor events. Their content equals lastDisk, so they end
        // here without a signal. A deleted file reads as an empty object and is therefore adopted
        // as a change.
        if (lastDisk && *lastDisk == read.object) return false;
        json merged = read.object;
        bool changedValue = false;
        {
            std::unique_lock lock(mutex);
            // Example: the file held a=1 and b=1, we set b=2, and another program then wrote a=5.
            // The merge starts from a=5, b=1 and puts our b back, giving a=5, b=2.
            for (const auto& key : pending) {
                // A pending key that is absent from persistent was removed by us; without the
                // erase the file's old value would bring it back.
                if (auto it = persistent.find(key); it != persistent.end())
                    merged[key] = *it;
                else
                    merged.erase(key);
            }
            // Compared with what readers saw until now, so an outside edit to a key we are
            // overriding causes no signal.
            changedValue = merged != persistent;
            persistent = std::move(merged);
        }
        lastDisk = std::move(read.object);
        if (changedValue) g_debug("settings: outside changes taken from %s", file.c_str());
        return changedValue;
    }

    void takeOutsideEdits() {
        // Emitted after mergeDisk has released the lock, because a listener that reads a setting
        // takes the same mutex.
        if (mergeDisk()) changed.emit();
    }

    void scheduleWrite() {
        if (options.writeDelay.count() == 0) {
            (void)flush();
            return;
        }
        // A running timer is not restarted: the delay counts from the first change, so a burst
        // ends in one write and steady changes cannot postpone it forever.
        if (writeTimer.pending()) return;
        std::weak_ptr<Impl> weak = weak_from_this();
        writeTimer = ScopedTimer(scheduler.after(options.writeDelay, [weak] {
            if (auto self = weak.lock()) (void)self->flush();
        }));
    }

    // Writes at once and returns the error, or nothing when there was nothing to write or it
    // succeeded. With notify false, outside changes are still merged and written but not
    // announced.
    std::optional<AtomicWriteError> flush(bool notify = true) {
        writeTimer.cancel();
        if (pending.empty()) return std::nullopt;
        // Merging first keeps edits another program made since our last read, which the whole-file
        // write below would otherwise erase.
        const bool outside = mergeDisk();
        json snapshot;
        {
            // The copy lets the slow file write run without holding up readers.
            std::shared_lock lock(mutex);
            snapshot = persistent;
        }
        // A value set from code with bytes that are not UTF-8 is written repaired rather than lost.
        auto error = AtomicFile::write(file, snapshot.dump(2, ' ', false, json::error_handler_t::replace) + "\n", 0600);
        // After a failure pending keeps its keys, so the next change or flush tries again.
        if (error) {
            g_warning("Cannot write settings: %s", error->message().c_str());
        } else {
            lastDisk = std::move(snapshot);
            pending.clear();
        }
        if (outside && notify) changed.emit();
        return error;
    }

    // Applies changes to the stored domain; emits and schedules the write when any took.
    template <class Apply>
    void change(Apply&& apply) {
        // Only logged; the change still goes ahead.
        if (!onOwnerThread()) g_critical("Settings changed off the thread that owns them");
        bool any = false;
        {
            std::unique_lock lock(mutex);
            // Null means remove. Removing an absent key or storing an equal value leaves any
            // false, so it causes neither a write nor a signal.
            auto put = [&](const std::string& key, const json& value) {
                const auto it = persistent.find(key);
                if (value.is_null()) {
                    if (it == persistent.end()) return;
                    persistent.erase(it);
                } else {
                    if (it != persistent.end() && *it == value) return;
                    persistent[key] = value;
                }
                pending.insert(key);
                any = true;
            };
            apply(put);
        }
        if (!any) return;
        // With a write delay of zero the file is already written when listeners hear of the
        // change. The lock is released by now, which both the flush and the listeners need.
        scheduleWrite();
        changed.emit();
    }
};

Defaults::Defaults(fs::path file, Scheduler& scheduler) : Defaults(std::move(file), scheduler, Options{}) {}

Defaults::Defaults(fs::path file, Scheduler& scheduler, Options options)
    : impl_(std::make_shared<Impl>(std::move(file), scheduler, options)) {
    Gio::init();
    if (impl_->file.has_parent_path())
        g_mkdir_with_parents(impl_->file.parent_path().c_str(), 0700);
    // Loading comes before watching, so the first event has a lastDisk to be compared with.
    impl_->load();
    if (options.watchFile) impl_->watch();
}

// Stops the watch, then writes what was still waiting for the timer, so a change made just before
// closing is not lost.
Defaults::~Defaults() {
    impl_->monitorConnection.disconnect();
    if (impl_->monitor) impl_->monitor->cancel();
    // No signal while the store goes away: listeners may be going too.
    (void)impl_->flush(/*notify=*/false);
}

fs::path Defaults::standardPath() { return xdgFolder("XDG_CONFIG_HOME", ".config") / "tovra" / "settings.json"; }

const fs::path& Defaults::path() const { return impl_->file; }

std::optional<json> Defaults::value(std::string_view key) const { return impl_->find(key); }

// Ignores registered defaults, so an empty result means the key was not stored, even where value
// would return something.
std::optional<json> Defaults::storedValue(std::string_view key) const {
    std::shared_lock lock(impl_->mutex);
    return lookup(impl_->persistent, key);
}

std::optional<json> Defaults::registeredValue(std::string_view key) const {
    std::shared_lock lock(impl_->mutex);
    return lookup(impl_->registered, key);
}

std::optional<std::string> Defaults::string(std::string_view key) const {
    auto v = value(key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

// Numbers count as booleans, with 0 false and others true. Text does not: "true" gives no value,
// and boolean then answers false.
std::optional<bool> Defaults::boolValue(std::string_view key) const {
    auto v = value(key);
    if (!v) return std::nullopt;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) return v->get<double>() != 0;
    return std::nullopt;
}

bool Defaults::boolean(std::string_view key) const { return boolValue(key).value_or(false); }

std::optional<double> Defaults::number(std::string_view key) const {
    auto v = value(key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

// Fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. A number outside the 64-bit
// signed range gives no value instead of wrapping.
std::optional<std::int64_t> Defaults::integer(std::string_view key) const {
    auto v = value(key);
    if (!v) return std::nullopt;
    // is_number_integer is also true for unsigned values, so those are excluded here and get their
    // range check below.
    if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v->is_number_float()) {
        const double d = std::trunc(v->get<double>());
        // 2^63 is exactly representable; anything at or past it does not fit.
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// One element that is not text rejects the whole list. An empty array is a valid, empty result.
std::optional<std::vector<std::string>> Defaults::stringArray(std::string_view key) const {
    auto v = value(key);
    if (!v || !v->is_array()) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(v->size());
    for (const auto& element : *v) {
        if (!element.is_string()) return std::nullopt;
        out.push_back(element.get<std::string>());
    }
    return out;
}

json Defaults::persistentDomain() const {
    std::shared_lock lock(impl_->mutex);
    return impl_->persistent;
}

json Defaults::registrationDomain() const {
    std::shared_lock lock(impl_->mutex);
    return impl_->registered;
}

void Defaults::set(std::string_view key, const json& value) {
    impl_->change([&](auto& put) { put(std::string(key), value); });
}

void Defaults::remove(std::string_view key) { set(key, nullptr); }

// All values go in under one lock, with one signal from change and one scheduled write. For a
// repeated key the later entry wins.
void Defaults::setMany(const std::vector<KeyValue>& values) {
    impl_->change([&](auto& put) {
        for (const auto& [key, value] : values) put(key, value);
    });
}

// Replaces the whole set instead of adding to it; anything but an object clears it. These values
// are never written to the file.
void Defaults::registerDefaults(const json& defaults) {
    json next = defaults.is_object() ? defaults : json::object();
    {
        std::unique_lock lock(impl_->mutex);
        if (impl_->registered == next) return;
        impl_->registered = std::move(next);
    }
    // Sent even when stored values hide the new defaults, so listeners should compare what they
    // read.
    impl_->changed.emit();
}

std::optional<AtomicWriteError> Defaults::flush() { return impl_->flush(); }

// Looks at the keys, not the timer, so it stays true after a failed write.
bool Defaults::hasPendingWrite() const { return !impl_->pending.empty(); }

sigc::signal<void()>& Defaults::signalChanged() { return impl_->changed; }

}  // namespace tovra
