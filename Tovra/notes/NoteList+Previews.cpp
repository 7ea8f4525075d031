// NoteList+Previews.cpp - the title and snippet of a note, read from at most the first bytes of
// its file, and the previews read with a listing for the first rows.
#include "notes/NoteList.hpp"

#include <sys/stat.h>

#include <cstdint>

#include "platform/PathNames.hpp"
#include "platform/ReadFile.hpp"
#include "TovraCore/Functions.hpp"

namespace fs = std::filesystem;

namespace tovra {

NoteList::Preview NoteList::preview(std::string_view text, const std::string& name) {
    const auto title = TovraCore::noteTitle(text);
    if (!title) return {name, TovraCore::noteSnippet(text)};
    // Only the first line that starts with "# " is considered: when it is the title, the
    // snippet leaves it out; a heading under another (front-matter) title stays.
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('\n', start);
        const auto line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (line.starts_with("# ")) {
            if (TovraCore::noteTitle(line) != title) break;
            std::string rest(text.substr(0, start));
            if (end != std::string_view::npos)
                rest.append(text.substr(end + 1));
            else if (!rest.empty())
                rest.pop_back();  // the last line goes with the line break before it
            return {*title, TovraCore::noteSnippet(rest)};
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return {*title, TovraCore::noteSnippet(text)};
}

NoteList::Preview NoteList::preview(const fs::path& file, std::size_t maxBytes) {
    std::vector<std::uint8_t> bytes;
    bool truncated = false;
    // Never blocks: a FIFO or a device named like a note is refused, not read.
    if (const UniqueFd fd = openForReading(file)) {
        struct ::stat st {};
        const auto size = ::fstat(fd.get(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
        ReadOptions options;
        options.limit = maxBytes;
        options.prefix = true;
        if (!readAll(fd.get(), bytes, options)) bytes.clear();
        truncated = bytes.size() < size;
    }
    const auto text = TovraCore::decodeTextPrefix(bytes, truncated);
    return preview(text, validUtf8(file.stem().string()));
}

std::map<std::string, NoteList::DatedPreview> NoteList::initialPreviews(const std::vector<Note>& notes,
                                                                      const std::set<std::string>& pinned, int count,
                                                                      const std::function<bool()>& current) {
    std::map<std::string, DatedPreview> previews;
    if (count < 1) return previews;
    std::vector<const Note*> order;
    for (const auto& note : notes)
        if (pinned.count(note.key)) order.push_back(&note);
    for (const auto& note : notes)
        if (!pinned.count(note.key)) order.push_back(&note);
    if (order.size() > static_cast<std::size_t>(count)) order.resize(static_cast<std::size_t>(count));
    for (const auto* note : order) {
        if (!current()) return {};
        previews.insert_or_assign(note->key, DatedPreview{note->modified, preview(note->path())});
    }
    return previews;
}

}  // namespace tovra
