// NotesTestSupport.hpp - for the notes tests: a preferences store, a private main context with a
// manual clock, background work the test runs when it wants, fixed dates in a fixed time zone,
// real folders, and a table that keeps its rows in memory.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/MarkdownDocument.hpp"
#include "notes/NoteList.hpp"
#include "notes/NoteListPort.hpp"
#include "notes/NoteLists.hpp"
#include "settings/Defaults.hpp"
#include "testing/SettingsHarness.hpp"

namespace tovra::test {

/// A UTC time.
inline FileTime utc(int year, int month, int day, int hour = 12, int minute = 0) {
    struct tm parts {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    return FileTime(std::chrono::seconds(::timegm(&parts)));
}

/// Sets a file's modification time.
inline void setModified(const std::filesystem::path& file, FileTime when) {
    const auto ns = when.time_since_epoch().count();
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)}};
    ::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

/// Caps that check, and hand over interim lists, every `entries` entries, without waiting.
inline NoteList::Caps checkingEvery(std::size_t entries) {
    NoteList::Caps caps;
    caps.checkEvery = entries;
    caps.partialInterval = Clock::Duration::zero();
    return caps;
}

/// Background work held until the test runs it (or run at once when `inlined`).
class HeldWork {
public:
    Executor executor() {
        return [this](std::function<void()> work) {
            if (inlined)
                work();
            else
                jobs.push_back(std::move(work));
        };
    }
    /// Runs every held job, also those queued meanwhile; returns how many ran.
    std::size_t runAll() {
        std::size_t ran = 0;
        while (!jobs.empty()) {
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
            ++ran;
        }
        return ran;
    }

    bool inlined = false;
    std::deque<std::function<void()>> jobs;
};

/// A table in memory.
class FakeNoteListPort : public NoteListPort {
public:
    void replaceRows(std::size_t first, std::size_t removed, std::size_t added) override {
        ++reloads;
        replaced.push_back({first, removed, added});
    }
    void reloadRow(std::size_t row) override { reloadedRows.push_back(row); }
    std::optional<std::size_t> selectedRow() const override { return selected; }
    void select(std::size_t row) override {
        selected = row;
        if (onSelect) onSelect();
    }
    void deselectAll() override {
        selected.reset();
        if (onSelect) onSelect();
    }
    void scrollTo(std::size_t row) override { scrolledTo = row; }
    bool hasFocus() const override { return focused; }
    double scrollOffset() const override { return offset; }
    void setScrollOffset(double value) override { offset = value; }
    double visibleHeight() const override { return height; }
    void showEmpty(NoteList::EmptyState state) override { empty = state; }

    /// The view reporting a selection change.
    std::function<void()> onSelect;
    int reloads = 0;
    /// The spans of rows shown again: where, how many went and how many came.
    struct Span {
        std::size_t first, removed, added;
        bool operator==(const Span&) const = default;
    };
    std::vector<Span> replaced;
    std::vector<std::size_t> reloadedRows;
    std::optional<std::size_t> selected;
    std::optional<std::size_t> scrolledTo;
    bool focused = false;
    double offset = 0;
    double height = 640;
    NoteList::EmptyState empty = NoteList::EmptyState::hidden;
};

/// Everything a notes test builds on. Dates are in New York's time, texts in American English.
class NotesHarness : public SettingsHarness {
public:
    explicit NotesHarness(NoteList::Caps caps = {})
        : lists(NoteListServices{defaults, queue, scheduler, clock, [this] { return now; }, listings.executor(),
                                 previews.executor(),
                                 [this](const std::filesystem::path& file) -> std::shared_ptr<MarkdownDocument> {
                                     const auto found = documents.find(file);
                                     return found == documents.end() ? nullptr : found->second;
                                 },
                                 "en_US", "America/New_York", caps}) {}
    ~NotesHarness() { drain(); }

    DocumentServices documentServices() { return {queue, scheduler, clock, documentIds}; }
    /// Opens `file` as a document that the lists find open.
    std::shared_ptr<MarkdownDocument> open(const std::filesystem::path& file) {
        auto document = MarkdownDocument::open(file, documentServices());
        documents[file] = document;
        return document;
    }
    /// Runs the held listings and what they post.
    void list() {
        listings.runAll();
        drain();
    }

    FileTime now = utc(2024, 6, 15, 16, 0);  // noon in New York
    HeldWork listings;
    HeldWork previews;
    DocumentIds documentIds;
    std::map<std::filesystem::path, std::shared_ptr<MarkdownDocument>> documents;
    NoteLists lists;
};

/// One window's list over a table in memory, with what it asked of the window.
struct ListWindow {
    explicit ListWindow(NotesHarness& h)
        : list(h.lists, port,
               {[this] { return document; }, [this] { return selectedFolder; },
                [this](const std::string& tag) {
                    const auto found = tags.find(tag);
                    return found == tags.end() ? std::vector<std::filesystem::path>{} : found->second;
                },
                [this](const std::string& title, const std::string& count) {
                    ++titleChanges;
                    news = {title, count};
                },
                [this](const std::filesystem::path& file, bool newWindow, bool newTab, bool keepFocus) {
                    opened.push_back({file, newWindow, newTab, keepFocus});
                },
                [this](const std::filesystem::path& file) { trashed.push_back(file); }}) {}

    struct Open {
        std::filesystem::path file;
        bool newWindow, newTab, keepFocus;
    };

    /// The rows as text: headers as "# Title", notes by file name.
    std::vector<std::string> rowTexts() const {
        std::vector<std::string> out;
        for (const auto& row : list.rows())
            out.push_back(row.note ? std::string(row.note->fileName()) : "# " + row.header);
        return out;
    }

    FakeNoteListPort port;
    std::optional<std::filesystem::path> document;
    std::optional<std::filesystem::path> selectedFolder;
    std::map<std::string, std::vector<std::filesystem::path>> tags;
    int titleChanges = 0;
    /// The latest title and count the list sent with its news.
    std::pair<std::string, std::string> news;
    std::vector<Open> opened;
    std::vector<std::filesystem::path> trashed;
    NoteList list;
};

}  // namespace tovra::test
