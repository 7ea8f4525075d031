// PortableCopy+Entries.cpp - one entry at a time: its name in the copy, its source, its bytes
// (captured, re-encoded, or copied from disk through one descriptor) and its file; and the report.
#include "checks/PortableCopyParts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "doctools/BeneathOpen.hpp"
#include "platform/WriteAll.hpp"
#include "shell/Localization.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace tovra::PortableCopy::detail {

namespace {

[[noreturn]] void failWith(CheckFailure::Case kind) { throw CheckFailure(kind); }
[[noreturn]] void failWithErrno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const auto slash = path.find('/', from);
        parts.push_back(path.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
        if (slash == std::string::npos) return parts;
        from = slash + 1;
    }
}

bool plainComponent(const std::string& part) {
    return !part.empty() && part != "." && part != ".." && part.find('\0') == std::string::npos;
}

/// NFC, then lower case by the root locale's rules, so the key does not depend on the user's
/// language.
std::string folded(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
    if (U_SUCCESS(status)) text = nfc->normalize(text, status);
    if (U_FAILURE(status)) failWith(CheckFailure::Case::invalidOutput);
    std::string out;
    text.toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

/// Why the snapshot left `path` out, as a failure: its reason when that is one of ours.
CheckFailure::Case skippedCase(const DocumentCheckInput& input, const std::string& path) {
    using Case = CheckFailure::Case;
    for (const auto& skipped : input.skipped) {
        if (skipped.path != path) continue;
        for (const auto kind : {Case::large, Case::limit, Case::encoding, Case::symbolicLink, Case::changed})
            if (CheckFailure(kind).message() == skipped.reason) return kind;
        break;
    }
    return Case::unreadable;
}

void openFromDisk(const Sources& sources, const PortableCopyPlan::Entry& entry, Payload& payload) {
    const std::string_view relative = std::string_view(entry.source).substr(sources.rootPrefix.size());
    int error = 0;
    // Checked, copied and checked again through this one descriptor: a source swapped for a link
    // is refused, never read through.
    payload.file = openBeneath(sources.rootFd.get(), relative, &error, sources.options.stepByStep);
    if (!payload.file) {
        if (error == ELOOP || error == EXDEV) failWith(CheckFailure::Case::symbolicLink);
        failWithErrno(error, entry.source);
    }
    struct ::stat st {};
    if (::fstat(payload.file.get(), &st) != 0) failWithErrno(errno, entry.source);
    if (!S_ISREG(st.st_mode)) failWith(CheckFailure::Case::unreadable);
    payload.fileSize = static_cast<std::uint64_t>(st.st_size);
    if (payload.fileSize > sources.options.limits.fileBytes) failWith(CheckFailure::Case::largeResource);
    payload.fileSeconds = st.st_mtim.tv_sec;
    payload.fileNanoseconds = st.st_mtim.tv_nsec;
    payload.source = entry.source;
}

/// Copies `size` bytes from `in` to `out`, in the kernel where the file systems allow; false
/// when `in` ends sooner. Throws std::system_error.
bool copyBytes(int in, int out, std::uint64_t size, const std::string& shown) {
    std::uint64_t left = size;
    while (left > 0) {
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, std::min<std::uint64_t>(left, 1 << 30), 0);
        if (copied == 0) return false;
        if (copied > 0) {
            left -= static_cast<std::uint64_t>(copied);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            failWithErrno(errno, shown);
        break;  // not between these file systems: through a buffer, from where it stopped
    }
    std::vector<char> buffer(std::min<std::uint64_t>(left, 1 << 20));
    while (left > 0) {
        const ssize_t got = ::read(in, buffer.data(), std::min<std::uint64_t>(left, buffer.size()));
        if (got == 0) return false;
        if (got < 0) {
            if (errno == EINTR) continue;
            failWithErrno(errno, shown);
        }
        if (!writeAll(out, std::string_view(buffer.data(), static_cast<std::size_t>(got)))) failWithErrno(errno, shown);
        left -= static_cast<std::uint64_t>(got);
    }
    return true;
}

}  // namespace

std::vector<std::string> OutputNames::add(const std::string& path) {
    auto parts = split(path);
    for (const auto& part : parts)
        if (!plainComponent(part)) failWith(CheckFailure::Case::invalidOutput);
    std::string prefix;
    for (const auto& part : parts) {
        if (!prefix.empty()) prefix += '/';
        prefix += part;
        const auto [known, added] = names_.try_emplace(folded(prefix), prefix);
        if (!added && known->second != prefix) failWith(CheckFailure::Case::invalidOutput);
    }
    return parts;
}

void checkSource(const Sources& sources, const PortableCopyPlan::Entry& entry) {
    const std::string& source = entry.source;
    if (!source.starts_with(sources.rootPrefix)) failWith(CheckFailure::Case::symbolicLink);
    // A path that resolving would change ("..", "." or "//" in it) is refused like a link.
    const auto parts = split(source.substr(sources.rootPrefix.size()));
    for (const auto& part : parts)
        if (!plainComponent(part)) failWith(CheckFailure::Case::symbolicLink);
    // A file copied from disk is opened without following any link, which checks the same at
    // the moment it counts. For a text, each step in turn, so the first link is met before
    // anything behind it; a step that does not exist ends the walk, as nothing is left to resolve.
    if (!entry.text) return;
    std::string prefix;
    for (const auto& part : parts) {
        if (!prefix.empty()) prefix += '/';
        prefix += part;
        struct ::stat st {};
        if (::fstatat(sources.rootFd.get(), prefix.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
        if (S_ISLNK(st.st_mode)) failWith(CheckFailure::Case::symbolicLink);
    }
}

void entryData(const Sources& sources, const PortableCopyPlan::Entry& entry, Payload& payload) {
    payload.file.reset();
    // The planned text, or the unsaved one, must never give way to what is on disk: a document
    // whose links needed no change comes without a text, and goes as the snapshot captured it.
    const auto captured = sources.snapshot.documents.find(entry.source);
    if (!entry.text && captured != sources.snapshot.documents.end() && !captured->second.problem) {
        payload.bytes.assign(captured->second.bytes.begin(), captured->second.bytes.end());
        return;
    }
    if (!entry.text) return openFromDisk(sources, entry, payload);
    if (captured == sources.snapshot.documents.end())
        failWith(skippedCase(sources.snapshot.input, entry.source));
    const auto& file = captured->second;
    if (file.problem) failWith(*file.problem);
    // The captured text came from these bytes, which it encodes back to exactly: no need to ask.
    if (*entry.text == file.text) {
        payload.bytes.assign(file.bytes.begin(), file.bytes.end());
        return;
    }
    const auto mirror = TovraCore::RopeMirror::create(*entry.text, 0);
    if (mirror->unencodable(file.encoding)) failWith(CheckFailure::Case::encoding);
    const auto encoded = mirror->encode(file.encoding, file.bom, file.crlf);
    payload.bytes.assign(encoded.begin(), encoded.end());
}

namespace {

/// Creates the file `components` below `documentsFd` for writing, with its folders.
UniqueFd createTarget(int documentsFd, const std::vector<std::string>& components, std::string& shown) {
    UniqueFd folder;
    int at = documentsFd;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        const auto& part = components[i];
        shown += part;
        if (::mkdirat(at, part.c_str(), 0777) != 0 && errno != EEXIST) failWithErrno(errno, shown);
        UniqueFd next(::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) failWithErrno(errno, shown);
        folder = std::move(next);
        at = folder.get();
        shown += '/';
    }
    shown += components.back();
    UniqueFd file(::openat(at, components.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file) failWithErrno(errno, shown);
    return file;
}

void writeBytes(int documentsFd, const std::vector<std::string>& components, std::string_view bytes) {
    std::string shown;
    UniqueFd file = createTarget(documentsFd, components, shown);
    if (!writeAll(file.get(), bytes)) failWithErrno(errno, shown);
    if (file.close() != 0) failWithErrno(errno, shown);
}

}  // namespace

void writeEntry(int documentsFd, const std::vector<std::string>& components, Payload& payload,
                const Options& options) {
    if (!payload.file) return writeBytes(documentsFd, components, payload.bytes);
    std::string shown;
    UniqueFd file = createTarget(documentsFd, components, shown);
    const bool whole = copyBytes(payload.file.get(), file.get(), payload.fileSize, payload.source);
    if (options.afterRead) options.afterRead(payload.source);
    struct ::stat after {};
    if (::fstat(payload.file.get(), &after) != 0) failWithErrno(errno, payload.source);
    if (!whole || static_cast<std::uint64_t>(after.st_size) != payload.fileSize ||
        after.st_mtim.tv_sec != payload.fileSeconds || after.st_mtim.tv_nsec != payload.fileNanoseconds)
        failWith(CheckFailure::Case::changed);
    payload.file.reset();
    if (file.close() != 0) failWithErrno(errno, shown);
}

void writeReport(const PortableCopyPlan& plan, const std::string& root, int documentsFd) {
    if (plan.issues.empty() && plan.web <= 0) return;
    std::string text = Localization::title("Tovra Portable Copy") + "\n\n";
    if (plan.web > 0) {
        text += Localization::formatCount("%lld web link or remote image was not checked or downloaded.",
                                          "%lld web links or remote images were not checked or downloaded.",
                                          plan.web) +
                "\n";
    }
    const std::string prefix = root + "/";
    for (const auto& issue : plan.issues) {
        const std::string file = issue.file.starts_with(prefix) ? issue.file.substr(prefix.size()) : issue.file;
        text += file + ":" + std::to_string(issue.line) + ": " + issue.title() + "\n";
    }

    std::string name = kReportName;
    for (int number = 2;; ++number) {
        struct ::stat st {};
        if (::fstatat(documentsFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) break;
        name = "Tovra Copy Report (" + std::to_string(number) + ").txt";
    }
    writeBytes(documentsFd, {name}, text);
}

}  // namespace tovra::PortableCopy::detail
