// CheckFailure.cpp
#include "doctools/CheckFailure.hpp"

#include <string_view>
#include <utility>

#include "shell/Localization.hpp"

namespace tovra {

namespace {

// Gives the text of the cases that need no name or count. The two with a payload leave the switch
// and return an empty string, because the constructor formats them itself. There is no default
// label, so a compiler can warn about a case added without a text.
std::string fixedMessage(CheckFailure::Case kind) {
    using Case = CheckFailure::Case;
    switch (kind) {
    case Case::limit: return Localization::title("The check reached its file or size limit.");
    case Case::large: return Localization::title("Documents larger than 2 MB are not checked.");
    case Case::largeResource: return Localization::title("Resources larger than 128 MB are not included.");
    case Case::unreadable: return Localization::title("The file could not be read.");
    case Case::encoding: return Localization::title("The text encoding could not be preserved.");
    case Case::symbolicLink: return Localization::title("Symbolic links are not included.");
    case Case::changed: return Localization::title("A source file changed. Check the documents again.");
    case Case::editorChanged: return Localization::title("The editor changed. Check the documents again.");
    case Case::invalidOutput: return Localization::title("The copy could not be created at this location.");
    case Case::destinationExists:
        return Localization::title("A file or folder already exists here. Choose another name.");
    case Case::readOnly:
    case Case::linksLeftChanged: break;
    }
    return {};
}

}  // namespace

// For the cases without a payload; the two others go through the factories below, which supply the
// name or the count.
CheckFailure::CheckFailure(Case kind) : CheckFailure(kind, {}, 0) {}

CheckFailure::CheckFailure(Case kind, std::string text, std::int64_t count)
    : kind_(kind), text_(std::move(text)), count_(count) {
    // Reads text_ and not the parameter, which has been moved from by now.
    switch (kind_) {
    case Case::readOnly:
        message_ = Localization::format("\u201c%@\u201d is read-only, so its links can\u2019t be updated.", {text_});
        break;
    case Case::linksLeftChanged: {
        // The count first: the inserted message may itself hold "%lld".
        message_ = Localization::formatCount(
            "%@, but links in %lld document stayed changed. Choose Tools \u25b8 Check Links\u2026 to review them.",
            "%@, but links in %lld documents stayed changed. Choose Tools \u25b8 Check Links\u2026 to review them.",
            count_);
        // With a count of 3 and the text "Save failed" the message begins "Save failed, but links
        // in 3 documents stayed changed". A translation without the marker is left as it is.
        if (const auto at = message_.find("%@"); at != std::string::npos) message_.replace(at, 2, text_);
        break;
    }
    default: message_ = fixedMessage(kind_);
    }
}

CheckFailure CheckFailure::readOnly(std::string name) { return {Case::readOnly, std::move(name), 0}; }

// The count comes first here but last in the constructor.
CheckFailure CheckFailure::linksLeftChanged(std::int64_t count, std::string message) {
    return {Case::linksLeftChanged, std::move(message), count};
}

}  // namespace tovra
