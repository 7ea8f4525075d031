// HeadingSheets.cpp
#include "links/HeadingSheets.hpp"

#include <glib.h>

#include <climits>
#include <cstdlib>
#include <set>

#include "links/LinkService.hpp"
#include "TovraCore/CoreError.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace fs = std::filesystem;

namespace tovra {

using Localization::title;

namespace {

/// The end of a plan carried out: `event` logged with the undo group's id when it went through,
/// the link service let go, and `done` told.
std::function<void(std::variant<std::string, std::exception_ptr>)> appliedThen(
    std::shared_ptr<LinkService::Hold> held, std::function<void(std::exception_ptr)> done, const LinkService& service,
    nlohmann::json event) {
    // The callback outlives carryOut, so it owns a share of the hold, but `service` is captured by
    // reference and must still exist when the result arrives. It is mutable because the event gets
    // two more fields.
    return [held = std::move(held), done = std::move(done), &service,
            event = std::move(event)](std::variant<std::string, std::exception_ptr> result) mutable {
        // Only a success is logged, and `busy` is read before the release below, so it shows the
        // service with this hold still in place.
        if (const auto* id = std::get_if<std::string>(&result)) {
            event["id"] = *id;
            event["busy"] = service.busy();
            g_debug("%s", event.dump().c_str());
        }
        // The hold goes before `done` runs, so whatever `done` starts no longer meets this plan's
        // own hold.
        held->release();
        // A null exception pointer tells `done` that the plan went through; otherwise it gets the
        // error unchanged.
        const auto* error = std::get_if<std::exception_ptr>(&result);
        done(error ? *error : nullptr);
    };
}

/// The link service held for a plan; null, with `done` told why, while other link work runs.
std::shared_ptr<LinkService::Hold> holdOrFail(LinkService& service, const std::function<void(std::exception_ptr)>& done) {
    // hold() throws while other link work runs. The shared pointer lets carryOut and the copyable
    // std::function made by appliedThen own the same hold.
    try {
        return std::make_shared<LinkService::Hold>(service.hold());
    } catch (...) {
        // `done` has had its one call here, so a caller that gets null must return without calling
        // it again.
        done(std::current_exception());
        return nullptr;
    }
}

}  // namespace

namespace PlanSheets {

// Strips the six ASCII white-space characters from both ends; other Unicode spaces stay. For "
// Intro \n" the first kept index is 2 and the last is 6, so 5 characters are taken. Text of
// nothing but white space gives an empty string, which callers test for a blank field.
std::string trimmed(const std::string& text) {
    constexpr const char* kSpace = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// A cancelled token is enough, whatever `error` holds. Otherwise the error is rethrown to learn
// its type: only TaskCancelled counts, and a null or other error gives false.
bool cancelled(const std::exception_ptr& error, const SheetCancel& cancel) {
    if (cancel && g_cancellable_is_cancelled(cancel.get())) return true;
    try {
        if (error) std::rethrow_exception(error);
    } catch (const TovraCore::TaskCancelled&) {
        return true;
    } catch (...) {
    }
    return false;
}

// The cancellation handler stands before the general one, so a cancelled task gets the localized
// sentence and not its own what(). A null error, or one not derived from std::exception, gives an
// empty string.
std::string describe(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const TovraCore::TaskCancelled&) {
        return title("The operation was cancelled.");
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
    }
    return {};
}

std::string displayPath(const std::string& path, const std::string& root) {
    if (!root.empty() && path.starts_with(root + "/")) return path.substr(root.size() + 1);
    const std::string home = g_get_home_dir();
    if (!home.empty() && home != "/" && (path == home || path.starts_with(home + "/"))) return "~" + path.substr(home.size());
    return path;
}

// Drops the entries whose reason is the snapshot's ignored reason, so they don't reach the user as
// unchecked; the others keep their order.
std::vector<DocumentCheckInput::Skipped> reported(const std::vector<DocumentCheckInput::Skipped>& skipped) {
    std::vector<DocumentCheckInput::Skipped> out;
    for (const auto& entry : skipped)
        if (entry.reason != DocumentCheckSnapshot::ignoredReason()) out.push_back(entry);
    return out;
}

// The text brings its own separator and is empty for zero, so a message can append it without a
// test.
std::string notChecked(std::size_t count) {
    if (count == 0) return {};
    return " \u00b7 " + Localization::formatCount("%@ document not checked", "%@ documents not checked",
                                                  static_cast<std::int64_t>(count));
}

// The two counts are formatted apart because each needs its own singular or plural, as in "3 links
// in 1 document".
std::string linkCount(std::size_t links, std::size_t documents) {
    return Localization::formatCount("%@ link", "%@ links", static_cast<std::int64_t>(links)) + " " +
           Localization::formatCount("in %@ document", "in %@ documents", static_cast<std::int64_t>(documents));
}

SheetRow skippedRow(const DocumentCheckInput::Skipped& skipped, const std::string& root) {
    return {{displayPath(skipped.path, root), {}, std::nullopt, SheetCell::Cut::middle},
            {title("Not checked"), {}, std::string("exclamationmark.triangle"), SheetCell::Cut::middle},
            {skipped.reason, {}, std::nullopt, SheetCell::Cut::end}};
}

}  // namespace PlanSheets

namespace {

using PlanSheets::trimmed;

std::string lineDetail(std::int64_t line) { return Localization::format("Line %@", {std::to_string(line)}); }

// Counts files, not links: entries in a, a and b give 2. Starting at `from` lets the extraction
// summary pass over its first entry; a `from` at or past the end gives 0.
std::size_t distinctFiles(const std::vector<DocumentCheckIssue>& links, std::size_t from) {
    std::set<std::string> files;
    for (auto i = from; i < links.size(); ++i) files.insert(links[i].file);
    return files.size();
}

// Without a snapshot the root is empty, and displayPath then falls back to the home folder or the
// full path.
std::string rootOf(const std::optional<DocumentCheckSnapshot>& snapshot) { return snapshot ? snapshot->input.root : ""; }

}  // namespace

// Rename Heading.

HeadingRenameSheet::HeadingRenameSheet(PlanSheetPorts ports, std::int64_t from, std::string text)
    : PlanSheet(std::move(ports), text), from_(from), original_(std::move(text)) {}

std::shared_ptr<HeadingRenameSheet> HeadingRenameSheet::create(PlanSheetPorts ports, std::int64_t from,
                                                               std::string text) {
    // The constructor is private, which std::make_shared cannot reach, hence the plain `new`.
    return std::shared_ptr<HeadingRenameSheet>(new HeadingRenameSheet(std::move(ports), from, std::move(text)));
}

// The page gets both the heading's text as it was when the sheet opened and the field's current
// text. The latter is sent untrimmed, although actionEnabled compares it trimmed.
nlohmann::json HeadingRenameSheet::extra(const DocumentCheckSnapshot&) const {
    return {{"rename", {{"from", from_}, {"text", original_}, {"next", text()}}}};
}

// The first case that applies wins: a blank field says nothing, then come an unusable text and an
// anchor conflict, and only a usable plan is summed up. Three links in two files with one skipped
// document read "3 links in 2 documents · 1 document not checked".
std::string HeadingRenameSheet::message(const HeadingRenamePlan& plan) const {
    if (trimmed(text()).empty()) return {};
    if (plan.invalid) return title("This text can\u2019t be used as a heading.");
    if (plan.conflict) return title("An HTML anchor in this document already uses this name.");
    const auto n = plan.links.size();
    std::string out = n > 0 ? PlanSheets::linkCount(n, distinctFiles(plan.links, 0)) : title("No links to update");
    return out + PlanSheets::notChecked(skipped().size());
}

// The text is compared trimmed, so adding a space after "Intro" does not enable the button. The
// test of plan() must stay before the dereference, as there may be no plan yet.
bool HeadingRenameSheet::actionEnabled() const {
    return !busy() && trimmed(text()) != original_ && plan() && applicable(*plan());
}

// Must agree with row(): one row per link, then one per skipped document. Skipped documents are
// listed even while there is no plan.
unsigned HeadingRenameSheet::rowCount() const {
    return static_cast<unsigned>((plan() ? plan()->links.size() : 0) + skipped().size());
}

// Maps a table position to the links first and the skipped documents after them. With 3 links and
// 2 skipped documents, position 2 is the last link, 3 and 4 are the skipped ones, and 5 gives
// none.
std::optional<SheetRow> HeadingRenameSheet::row(unsigned position) const {
    const auto root = rootOf(snapshot());
    const std::size_t links = plan() ? plan()->links.size() : 0;
    if (position < links) {
        const auto& link = plan()->links[position];
        return SheetRow{{PlanSheets::displayPath(link.file, root), lineDetail(link.line), std::nullopt, SheetCell::Cut::middle},
                        {link.match, {}, std::nullopt, SheetCell::Cut::start},
                        {link.target, {}, std::nullopt, SheetCell::Cut::start}};
    }
    // The subtraction cannot wrap, since any position below `links` has returned above.
    if (position - links < skipped().size()) return PlanSheets::skippedRow(skipped()[position - links], root);
    return std::nullopt;
}

void HeadingRenameSheet::carryOut(const HeadingRenamePlan& plan, const DocumentCheckSnapshot& snapshot,
                                  std::function<void(std::exception_ptr)> done) {
    // Refused while other link work runs: nothing was marked, so nothing is released.
    const auto held = holdOrFail(ports_.service, done);
    // holdOrFail has already told `done` why, so calling it here would report the failure twice.
    if (!held) return;
    // A rename creates no file, hence the nullopt. The callback takes its own share of `held`,
    // which keeps the service held after this method returns.
    ports_.apply(plan.documents, snapshot, std::nullopt, title("The heading wasn\u2019t renamed"),
                 appliedThen(held, done, ports_.service,
                             {{"event", "headingRenamed"}, {"anchor", plan.anchor}, {"links", plan.links.size()}}));
}

// Extract Section.

SectionExtractSheet::SectionExtractSheet(PlanSheetPorts ports, std::int64_t from, std::string heading,
                                         std::string name)
    : PlanSheet(std::move(ports), std::move(name)), from_(from), heading_(std::move(heading)) {}

std::shared_ptr<SectionExtractSheet> SectionExtractSheet::create(PlanSheetPorts ports, std::int64_t from,
                                                                 std::string heading, std::string name) {
    return std::shared_ptr<SectionExtractSheet>(
        new SectionExtractSheet(std::move(ports), from, std::move(heading), std::move(name)));
}

// Turns the field's text into the absolute path that is sent to the page. With the current
// document at "/n/a/doc.md", the text "../b/new.md" gives "/n/b/new.md", with links in the folder
// part then resolved if that folder exists.
std::string SectionExtractSheet::destination(const DocumentCheckSnapshot& snapshot) const {
    std::string typed = text();
    // Only "~" alone or "~/" stands for the home folder; a name such as "~draft.md" is an ordinary
    // relative name.
    if (typed.starts_with("~") && (typed.size() == 1 || typed[1] == '/')) typed = g_get_home_dir() + typed.substr(1);
    // Blank text, or text naming a folder, goes back before normalization. Joined to the current
    // folder, it would otherwise become a path that the user never typed.
    if (trimmed(typed).empty() || typed.ends_with("/")) return typed;
    fs::path file(typed);
    if (!file.is_absolute()) file = fs::path(snapshot.input.current).parent_path() / file;
    file = file.lexically_normal();
    // Normalizing can leave a trailing slash and so an empty file name: "sub/." becomes
    // "/n/a/sub/". Taking the parent gives "/n/a/sub", which has a last part again.
    if (file.filename().empty()) file = file.parent_path();
    fs::path folder = file.parent_path();
    // Only the folder is resolved, because the file itself is not expected to exist and realpath
    // fails on a missing path. If the folder is missing too, the normalized path stays and
    // pathProblem can report it. The buffer comes from malloc, so it is freed here.
    if (char* real = realpath(folder.c_str(), nullptr)) {
        folder = real;
        std::free(real);
    }
    return (folder / file.filename()).string();
}

// Looks at the disk on each call, so message(), applicable() and actionEnabled() notice a file or
// folder that came or went after the plan was made. Without a plan, or with an invalid one, it
// reports nothing; message() has its own text for an invalid name.
std::optional<std::string> SectionExtractSheet::pathProblem() const {
    if (!plan() || plan()->invalid) return std::nullopt;
    const auto exists = title("A file or folder already exists here. Choose another name.");
    if (plan()->exists) return exists;
    const fs::path file(plan()->path);
    std::error_code error;
    // symlink_status does not follow a link, so a symbolic link whose target is gone still counts
    // as taken. The error_code overloads keep a failed lookup from throwing.
    if (fs::exists(fs::symlink_status(file, error))) return exists;
    if (fs::is_directory(file.parent_path(), error)) return std::nullopt;
    return title("This folder doesn\u2019t exist.");
}

std::optional<fs::path> SectionExtractSheet::currentFolder() const {
    if (!snapshot()) return std::nullopt;
    return fs::path(snapshot()->input.current).parent_path();
}

// Gives text that destination() can read back: relative below the current document's folder,
// otherwise with "~" or in full. In "/n/a", the file "/n/a/sub/x.md" becomes "sub/x.md", while
// "/n/b/x.md" stays absolute.
std::string SectionExtractSheet::fieldText(const fs::path& file) const {
    std::error_code error;
    // The chosen file may not exist yet; weakly_canonical resolves the part that does and
    // normalizes the rest.
    auto resolved = fs::weakly_canonical(file, error);
    if (error) resolved = file.lexically_normal();
    const auto path = resolved.string();
    if (const auto folder = currentFolder()) {
        const auto prefix = folder->string() + "/";
        if (path.starts_with(prefix)) return path.substr(prefix.size());
    }
    return PlanSheets::displayPath(path, {});
}

// Before the first snapshot there is no current folder to name the file against, so the choice is
// dropped.
void SectionExtractSheet::chose(const fs::path& file) {
    if (!snapshot()) return;
    textChanged(fieldText(file));
}

// The path is worked out from the snapshot passed in, so a relative name is read against the same
// current document that the request is about.
nlohmann::json SectionExtractSheet::extra(const DocumentCheckSnapshot& snapshot) const {
    return {{"extract", {{"from", from_}, {"text", heading_}, {"path", destination(snapshot)}}}};
}

std::string SectionExtractSheet::message(const SectionExtractPlan& plan) const {
    if (trimmed(text()).empty()) return {};
    if (plan.invalid) return title("This name can\u2019t be used for a file.");
    // show() stores the plan before it asks for its message.
    if (const auto problem = pathProblem()) return *problem;
    if (!plan.blocked.empty()) return title("This section can\u2019t be extracted because of the items below.");
    const auto name = fs::path(plan.path).filename().string();
    std::string out =
        plan.firstLine == plan.lastLine
            ? Localization::format("Line %@ moves to \u201c%@\u201d", {std::to_string(plan.firstLine), name})
            : Localization::format("Lines %@-%@ move to \u201c%@\u201d",
                                   {std::to_string(plan.firstLine), std::to_string(plan.lastLine), name});
    // The first entry of `links` is left out of both counts, so 4 entries read as 3 links. The
    // test for more than one also keeps a lone first entry from reading as zero links.
    if (plan.links.size() > 1)
        out += " \u00b7 " + PlanSheets::linkCount(plan.links.size() - 1, distinctFiles(plan.links, 1));
    return out + PlanSheets::notChecked(skipped().size());
}

// pathProblem() reads the stored plan and not the argument, so the plan passed in must be the one
// the sheet currently holds.
bool SectionExtractSheet::applicable(const SectionExtractPlan& plan) const {
    return !plan.invalid && plan.blocked.empty() && !pathProblem();
}

bool SectionExtractSheet::actionEnabled() const { return !busy() && plan() && applicable(*plan()); }

// Must follow the same cases as row(). Blocking items replace the whole table, so links and
// skipped documents are not counted beside them. Unlike in the rename sheet, no plan means no rows
// at all.
unsigned SectionExtractSheet::rowCount() const {
    if (!plan()) return 0;
    if (!plan()->blocked.empty()) return static_cast<unsigned>(plan()->blocked.size());
    return static_cast<unsigned>(plan()->links.size() + skipped().size());
}

std::optional<SheetRow> SectionExtractSheet::row(unsigned position) const {
    if (!plan()) return std::nullopt;
    const auto root = rootOf(snapshot());
    const auto& p = *plan();
    // While anything blocks the extraction, the table lists just those items, and a position past
    // them gives none instead of running on into the links.
    if (!p.blocked.empty()) {
        if (position >= p.blocked.size()) return std::nullopt;
        const auto& item = p.blocked[position];
        return SheetRow{{PlanSheets::displayPath(item.file, root), lineDetail(item.line), std::nullopt, SheetCell::Cut::middle},
                        {item.title(), {}, std::string("exclamationmark.triangle"), SheetCell::Cut::end},
                        {item.match, {}, std::nullopt, SheetCell::Cut::end}};
    }
    if (position < p.links.size()) {
        const auto& link = p.links[position];
        // The entry coded "section" shows the range of lines that moves when there is more than
        // one; the other entries show the single line they stand on.
        const auto detail = link.code == "section" && p.firstLine != p.lastLine
                                ? Localization::format("Lines %@-%@", {std::to_string(p.firstLine), std::to_string(p.lastLine)})
                                : lineDetail(link.line);
        return SheetRow{{PlanSheets::displayPath(link.file, root), detail, std::nullopt, SheetCell::Cut::middle},
                        {link.match, {}, std::nullopt, SheetCell::Cut::start},
                        {link.target, {}, std::nullopt, SheetCell::Cut::start}};
    }
    // Positions after the links index the skipped documents: with 2 links, position 2 is the first
    // of them.
    const auto at = position - p.links.size();
    if (at < skipped().size()) return PlanSheets::skippedRow(skipped()[at], root);
    return std::nullopt;
}

// The text passes through a RopeMirror so that its encoder writes the line ends asked for. The
// bytes are copied by range, so a zero byte would not cut the result short.
std::string SectionExtractSheet::fileBytes(const std::string& text, bool crlf) {
    const auto mirror = TovraCore::RopeMirror::create(text, 0);
    const auto bytes = mirror->encode(TovraCore::TextEncoding::utf8(), false, crlf);
    return {bytes.begin(), bytes.end()};
}

void SectionExtractSheet::carryOut(const SectionExtractPlan& plan, const DocumentCheckSnapshot& snapshot,
                                   std::function<void(std::exception_ptr)> done) {
    const auto held = holdOrFail(ports_.service, done);
    if (!held) return;
    // The new file takes the line ends of the current document, from which the section comes; LF
    // is used when the snapshot has no entry for it.
    bool crlf = false;
    try {
        if (const auto entry = snapshot.documents.find(snapshot.input.current); entry != snapshot.documents.end())
            crlf = entry->second.crlf;
        CreatedFile created{fs::path(plan.path), fileBytes(plan.text, crlf), true};
        // The logged link count leaves out the first entry as message() does. The test for an
        // empty list is needed because the size is unsigned and 0 - 1 would wrap.
        ports_.apply(plan.documents, snapshot, std::move(created), title("The section wasn\u2019t moved"),
                     appliedThen(held, done, ports_.service,
                                 {{"event", "sectionExtracted"},
                                  {"path", plan.path},
                                  {"links", plan.links.empty() ? 0 : plan.links.size() - 1}}));
    } catch (...) {
        // Encoding the text or starting the work can throw before any callback runs. The hold is
        // then let go here, before `done` as in appliedThen, so the service isn't left held.
        held->release();
        done(std::current_exception());
    }
}

}  // namespace tovra
