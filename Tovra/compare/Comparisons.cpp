// Comparisons.cpp
#include "compare/Comparisons.hpp"

#include <algorithm>

#include "document/MarkdownDocument.hpp"
#include "platform/SerialQueue.hpp"
#include "shell/Localization.hpp"

namespace tovra {

namespace {

// The store keeps a time for every version; a zero one was never known.
std::optional<FileTime> dateOf(const StoredVersion& version) {
    if (version.date.time_since_epoch().count() == 0) return std::nullopt;
    return version.date;
}

}  // namespace

Comparisons::Comparisons(CompareServices services) : services_(std::move(services)) {
    // The gaps are filled once, so that format can be called unchecked and worker_ exists exactly
    // when no background service was given, as background() relies on.
    if (!services_.format) services_.format = CompareTitles::icuFormatter();
    if (!services_.background) worker_ = std::make_unique<SerialQueue>();
}

Comparisons::~Comparisons() = default;

void Comparisons::background(std::function<void()> work) {
    if (services_.background)
        services_.background(std::move(work));
    else
        worker_->async(std::move(work));
}

std::vector<StoredVersion> Comparisons::versions(const MarkdownDocument& document) const {
    if (!services_.versions || !document.filePath()) return {};
    auto list = services_.versions->list(*document.filePath());
    // Undated versions count as the oldest of all.
    std::stable_sort(list.begin(), list.end(), [](const StoredVersion& a, const StoredVersion& b) {
        const auto da = dateOf(a), db = dateOf(b);
        // Strictly greater, so equal dates, and two undated versions, count as equal and the
        // stable sort leaves them in the store's order.
        return da.value_or(FileTime::min()) > db.value_or(FileTime::min());
    });
    return list;
}

std::vector<std::string> Comparisons::titles(const std::vector<StoredVersion>& versions) const {
    std::vector<std::optional<FileTime>> dates;
    for (const auto& version : versions) dates.push_back(dateOf(version));
    return CompareTitles::titles(dates, services_.format);
}

// The whole list is titled even for one version, because its neighbours decide its form: 11:00:30
// beside 11:00:00 is written with seconds, but alone as 11:00.
std::string Comparisons::title(const StoredVersion& version, const MarkdownDocument* document) const {
    const auto list = document ? versions(*document) : std::vector<StoredVersion>{version};
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].id == version.id) return titles(list)[i];
    return titles({version}).front();
}

Comparisons::Menu Comparisons::menu(const MarkdownDocument* document) {
    // The list and its file are replaced together, since version() trusts the list only for that
    // file.
    listed_ = document ? versions(*document) : std::vector<StoredVersion>{};
    listedFile_ = document ? document->filePath() : std::nullopt;
    Menu menu;
    if (listed_.empty()) {
        // The label stays empty here, so the row stands without a section heading.
        menu.rows.push_back({Localization::title("No Earlier Versions"), std::string("app.") + kNoVersionsAction, {}});
        return menu;
    }
    menu.label = Localization::title("Earlier Versions");
    const auto names = titles(listed_);
    for (std::size_t i = 0; i < listed_.size(); ++i)
        menu.rows.push_back({names[i], "win.compareWithVersion", listed_[i].id});
    return menu;
}

std::optional<StoredVersion> Comparisons::version(const std::string& id, const MarkdownDocument& document) const {
    for (const auto& version : versions(document))
        if (version.id == id) return version;
    // Ids repeat between files, so the file must match too, or version "1" of another document
    // could be returned. Testing listedFile_ first keeps two untitled documents, both without a
    // path, from passing as the same file.
    if (listedFile_ && listedFile_ == document.filePath())
        for (const auto& version : listed_)
            if (version.id == id) return version;
    return std::nullopt;
}

}  // namespace tovra
