// MarkdownDocument.cpp - creation, identity, read-only state, edited state and window controllers.
#include "document/MarkdownDocument.hpp"

#include <glib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "document/EditorView.hpp"
#include "document/EncodingLabels.hpp"
#include "document/FileWatch.hpp"
#include "platform/CHandle.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"
#include "platform/TaskGroup.hpp"
#include "shell/Localization.hpp"
#include "storage/FileCoordination.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace tovra {

// Builds a document and keeps its identity, its lock and edited flags, and the list of views that
// show it. Changes to the flags are pushed outward: the read-only state goes to each view in turn,
// the edited state to a single observer. The lock flag is a cached answer, so readOnly() is only
// as fresh as the last readLock().
MarkdownDocument::MarkdownDocument(Passkey, DocumentServices services)
    : services_(std::move(services)),
      docId_(services_.ids.next()),
      mirror_(TovraCore::RopeMirror::create("", 0)),
      crlf_(services_.defaults.newFileLineEndings == NewLineEndings::crlf),
      assets_(std::make_unique<AssetWork>(services_.mainQueue)),
      outside_(std::make_unique<OutsideChanges>(*this)) {
    pageState_.mode = settingText(services_.defaults.defaultMode);
    // Matches the initial persisted revision and length of 0, so an untouched new document
    // compares as unchanged.
    persistedHashCache_ = mirror_->hash();
}

MarkdownDocument::~MarkdownDocument() = default;

std::string MarkdownDocument::displayName() const {
    if (filePath_) return displayBaseName(*filePath_);
    return Localization::title("Untitled");
}

std::shared_ptr<MarkdownDocument> MarkdownDocument::create(DocumentServices services) {
    // make_shared needs a public constructor; the private Passkey still keeps outside code from
    // calling it.
    return std::make_shared<MarkdownDocument>(Passkey{}, std::move(services));
}

std::shared_ptr<MarkdownDocument> MarkdownDocument::open(const std::filesystem::path& path, DocumentServices services) {
    auto document = create(std::move(services));
    // The path is set before the read; if the read throws, the half-made document is released with
    // this pointer.
    document->setFilePath(path);
    document->readFromPath(path);
    return document;
}

const std::string& MarkdownDocument::holdId() {
    if (!holdId_) {
        CHandle<char, g_free> uuid(g_uuid_string_random());
        std::string text(uuid.get());
        // Taking unsigned char matters: toupper is undefined for negative char values.
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
        holdId_ = std::move(text);
    }
    return *holdId_;
}

bool MarkdownDocument::readOnly() const {
    // A legacy encoding blocks editing only until it is confirmed; a lock or reading mode blocks
    // it regardless.
    return (!isUnicode(encoding_) && !encodingConfirmed_) || fileLocked_ || reading_;
}

void MarkdownDocument::readLock() {
    // Cleared first, so a document without a file ends up unlocked.
    fileLocked_ = false;
    if (!filePath_) return;
    if (isUserImmutable(*filePath_)) {
        fileLocked_ = true;
        return;
    }
    // Writability as this process has it; an answer other than "no" counts as writable.
    if (::faccessat(AT_FDCWD, filePath_->c_str(), W_OK, AT_EACCESS) != 0)
        fileLocked_ = errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY;
}

void MarkdownDocument::syncReadOnly() {
    readLock();
    const bool state = readOnly();
    // Iterates over a copy, so a view that changes the list during a callback neither invalidates
    // the loop nor is destroyed in the middle of it.
    for (const auto& view : std::vector(windowControllers_)) {
        if (view->attached()) view->setReadOnly(state);
        view->readOnlyShown();
    }
}

void MarkdownDocument::updateChangeCount(ChangeType change) {
    switch (change) {
        case ChangeType::done:
            edited_ = true;
            unautosaved_ = true;
            break;
        case ChangeType::cleared:
            edited_ = false;
            unautosaved_ = false;
            break;
        case ChangeType::autosaved:
            // The edited flag stays set: done followed by autosaved leaves edited_ true and
            // unautosaved_ false.
            unautosaved_ = false;
            break;
    }
    if (editedObserver_) editedObserver_();
}

void MarkdownDocument::addWindowController(std::shared_ptr<EditorView> view) {
    if (view) windowControllers_.push_back(std::move(view));
}

void MarkdownDocument::removeWindowController(const EditorView* view) {
    // A review shown in that view is over.
    conflictReviewEnded(view);
    // This may drop the last reference, so `view` must not be used afterwards.
    std::erase_if(windowControllers_, [view](const auto& held) { return held.get() == view; });
}

void MarkdownDocument::trace(std::string_view point) const {
    if (services_.traceMark) services_.traceMark(point);
}

void MarkdownDocument::replaceMirror(std::shared_ptr<TovraCore::RopeMirror> mirror) {
    mirror_ = std::move(mirror);
    // The cached answer is keyed by revision alone, and a new mirror may repeat one: an answer
    // stored for revision 0 would otherwise be applied to different text at revision 0.
    sameTextAsPersisted_.reset();
}

}  // namespace tovra
