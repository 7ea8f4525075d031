// TovraDocumentController.cpp - the open documents, and where an opened file or folder goes.
#include "app/TovraDocumentController.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "app/RecentDocuments.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/WindowController.hpp"
#include "platform/MainQueue.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace tovra {

namespace fs = std::filesystem;

namespace {

// Compares device and inode, so a symbolic or hard link matches the file it leads to. If either
// path cannot be read, the normalized names decide: /n/x/../b.md and /n/b.md match even when
// neither exists.
bool sameFile(const fs::path& a, const fs::path& b) {
    struct ::stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code error;
    return fs::weakly_canonical(fs::absolute(a), error) == fs::weakly_canonical(fs::absolute(b), error);
}

}  // namespace

TovraDocumentController::TovraDocumentController(Services services) : services_(std::move(services)) {}

TovraDocumentController::~TovraDocumentController() = default;

// A first test only. The mirror's length can lag behind what was typed in the page, so openFile
// flushes the editor and finishTakeOver tests again. With two or more windows the document is
// kept, as a takeover moves just one.
bool TovraDocumentController::isReplaceable(const MarkdownDocument& document) {
    return !document.filePath() && !document.isDocumentEdited() && document.mirror()->lenUtf16() == 0 &&
           document.views().size() < 2;
}

// Open routing.

void TovraDocumentController::openDocument(const fs::path& path, bool display, OpenCompletion completion) {
    // Followed through symbolic links: a link to a folder opens the folder. No file system
    // here shows folders as files, so every folder is one.
    struct ::stat st {};
    // A path that cannot be read counts as a file here, so its error is reported by
    // openDocumentBase.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        openFolder(path, std::move(completion));
    else
        openFile(path, display, std::move(completion));
}

// Runs from the main queue, so the completion is never called before this method returns. Its flag
// is true when an existing window took the folder and false when an untitled one was made for it.
void TovraDocumentController::openFolder(const fs::path& path, OpenCompletion completion) {
    services_.mainQueue.post([this, alive = alive_.watch(), path, completion = std::move(completion)] {
        if (alive.expired()) return;
        auto showIn = [this, &path](WindowController& window) {
            window.showFolder(path);
            noteNewRecentDocument(path);
            window.invalidateRestorableState();
        };
        // Chosen when the job runs, so a window that came to the front after the request is the
        // one used.
        if (const auto window = frontmostEditorWindow()) {
            showIn(*window);
            window->present();
            completion(window->document(), true, std::nullopt);
            return;
        }
        // Folders never make a document of their own: the folder goes into a new untitled window.
        const auto document = openUntitledDocumentAndDisplay(true);
        // If no window could be made, the folder is not shown, but the completion still receives
        // the untitled document.
        if (!document->views().empty()) {
            if (const auto window = services_.windows.windowOf(document->views().front().get())) showIn(*window);
        }
        completion(document, false, std::nullopt);
    });
}

// Remembers a blank front window before the file is read, then loads the file and decides at the
// end whether that window can take it. Each path that gives up the takeover shows the file in the
// ordinary way instead.
void TovraDocumentController::openFile(const fs::path& path, bool display, OpenCompletion completion) {
    std::shared_ptr<WindowController> window;
    Document replaced;
    if (display) {
        if (auto front = frontmostEditorWindow()) {
            auto document = front->document();
            if (isReplaceable(*document)) {
                window = std::move(front);
                replaced = std::move(document);
            }
        }
    }

    // With a blank window in front, display is passed as false even though the caller asked for
    // it: otherwise the file would get a window of its own before the takeover is decided.
    openDocumentBase(path, display && !replaced,
                     [this, window, replaced, completion = std::move(completion)](
                         Document opened, bool alreadyOpen, std::optional<OpenError> error) mutable {
                         // Nothing was to be replaced, so openDocumentBase has already shown the
                         // document if that was wanted.
                         if (!replaced) {
                             completion(std::move(opened), alreadyOpen, std::move(error));
                             return;
                         }
                         // No takeover in these cases, so the blank window stays as it is. A
                         // document that was already open still has to be shown here, since
                         // openDocumentBase was told not to.
                         if (alreadyOpen || error || !opened || opened == replaced) {
                             if (opened && !error) showDocument(opened);
                             completion(std::move(opened), alreadyOpen, std::move(error));
                             return;
                         }
                         // The untitled document may hold text the page has not handed over yet.
                         replaced->flushEditor(
                             "replace", [this, alive = alive_.watch(), window, replaced, opened, alreadyOpen,
                                         completion = std::move(completion)](std::optional<DocumentError> failure) mutable {
                                 if (alive.expired()) return;
                                 // After a failed flush nobody knows whether the untitled page is
                                 // really empty, so it is kept and the file gets its own window.
                                 if (failure) {
                                     showDocument(opened);
                                     completion(std::move(opened), alreadyOpen, std::nullopt);
                                     return;
                                 }
                                 finishTakeOver(std::move(window), std::move(replaced), std::move(opened), alreadyOpen,
                                                std::move(completion));
                             });
                     });
}

// Swaps `opened` into the window of `replaced`, or shows it separately if any condition no longer
// holds. Either way the completion is called once, without an error.
void TovraDocumentController::finishTakeOver(std::shared_ptr<WindowController> window, Document replaced,
                                             Document opened, bool alreadyOpen, OpenCompletion completion) {
    // Anything may have happened while the file was read and the page flushed: check it all again.
    const auto& views = replaced->views();
    // The user may have closed the untitled document, saved it, typed in it, given it a second
    // window or brought another window forward since openFile chose it. `opened` may also have
    // gained a window, and then it needs no other.
    const bool stillOurs = std::find(documents_.begin(), documents_.end(), replaced) != documents_.end();
    const bool stillShown = std::any_of(views.begin(), views.end(), [&](const auto& view) { return view == window; });
    const bool takeOver = stillOurs && stillShown && !replaced->filePath() && !replaced->isDocumentEdited() &&
                          replaced->mirror()->lenUtf16() == 0 && views.size() <= 1 &&
                          frontmostEditorWindow() == window && window->document() == replaced &&
                          window->hasEditorSurface() && !window->hasMarkedText() && opened->views().empty();
    if (!takeOver) {
        showDocument(opened);
        completion(std::move(opened), alreadyOpen, std::nullopt);
        return;
    }

    // Detached first, so that closing the untitled document leaves its window standing. Closed
    // like any other: its timers, watch and journal entry go with it.
    replaced->removeWindowController(window.get());
    replaced->close();
    // Drops only the list's reference; the `replaced` parameter keeps the document alive to the
    // end of this method.
    closeDocument(replaced);
    // The callback holds the window and the document by shared pointer, so both last until it has
    // run. This path does not go through makeWindowControllers and therefore calls windowTaken
    // itself, after the window has been added.
    window->changeColumns(true, nullptr, [window, opened] {
        window->retarget(opened);
        opened->addWindowController(window);
        window->invalidateRestorableState();
        opened->windowTaken();
    });
    completion(std::move(opened), alreadyOpen, std::nullopt);
}

// The search for an open document happens inside the queued job, not at the call. Two quick
// requests for one file therefore give one document: the second job finds what the first added and
// completes with alreadyOpen true.
void TovraDocumentController::openDocumentBase(const fs::path& path, bool display, OpenCompletion completion) {
    services_.mainQueue.post([this, alive = alive_.watch(), path, display, completion = std::move(completion)] {
        if (alive.expired()) return;
        if (auto document = documentForPath(path)) {
            if (display) showDocument(document);
            completion(std::move(document), true, std::nullopt);
            return;
        }
        Document document;
        try {
            // Called for its exceptions; the type it returns is not used. A folder passes it
            // without throwing and is turned away by the regular-file check below.
            typeForContents(path);
            // Devices and pipes could be read forever or block the main thread.
            struct ::stat st {};
            // A fresh stat, because the file can vanish or change after its type was determined.
            if (::stat(path.c_str(), &st) != 0) throw OpenError::unreadable(path, {errno, std::generic_category()});
            if (!S_ISREG(st.st_mode)) throw OpenError::notAFile(path);
            document = MarkdownDocument::open(path, services_.documentServices());
        } catch (OpenError& error) {
            completion(nullptr, false, std::move(error));
            return;
        } catch (const std::system_error& error) {
            // Also receives std::filesystem::filesystem_error, which derives from
            // std::system_error. Other kinds of exception are not caught here.
            completion(nullptr, false, OpenError::unreadable(path, error.code()));
            return;
        }
        // Emitted before the document is listed or shown, so that listeners such as
        // Sidebars::follow are connected before a window can edit it.
        documentMade_.emit(document);
        addDocument(document);
        // Reached only by a file that was newly opened; failures and documents already open have
        // returned earlier.
        noteNewRecentDocument(path);
        if (display) showDocument(document);
        completion(std::move(document), false, std::nullopt);
    });
}

// Announces the document but does not list it: the caller has to pass it to addDocument, or the
// controller will not hold it.
TovraDocumentController::Document TovraDocumentController::makeUntitledDocument() {
    auto document = MarkdownDocument::create(services_.documentServices());
    documentMade_.emit(document);
    return document;
}

TovraDocumentController::Document TovraDocumentController::openUntitledDocumentAndDisplay(bool display) {
    auto document = makeUntitledDocument();
    addDocument(document);
    if (display) showDocument(document);
    return document;
}

// The document list.

TovraDocumentController::Document TovraDocumentController::documentForPath(const fs::path& path) const {
    for (const auto& document : documents_) {
        // Untitled documents have no path and never match. The others are compared by file and not
        // by spelling, so a link to an open file finds its document.
        if (const auto& file = document->filePath(); file && sameFile(*file, path)) return document;
    }
    return nullptr;
}

// Null and documents already in the list are ignored, so adding one twice does no harm.
void TovraDocumentController::addDocument(Document document) {
    if (document && std::find(documents_.begin(), documents_.end(), document) == documents_.end())
        documents_.push_back(std::move(document));
}

void TovraDocumentController::removeDocument(const MarkdownDocument* document) {
    std::erase_if(documents_, [document](const Document& held) { return held.get() == document; });
}

// Does not close the document itself: callers run document->close() first and then let the list go
// of it here.
void TovraDocumentController::closeDocument(const Document& document) {
    // Its window controllers, and with them their windows, go when the document goes.
    removeDocument(document.get());
}

// Windows.

void TovraDocumentController::makeWindowControllers(const Document& document, const WindowController* tabOf) {
    // The window has to exist before windowTaken runs, so the two calls cannot be swapped.
    services_.windows.makeWindowControllers(document, tabOf);
    // A text restored from the journal shows as edited, and stale backups go, once it has a window.
    document->windowTaken();
}

void TovraDocumentController::makeOwnWindowControllers(const Document& document) {
    services_.windows.makeOwnWindowControllers(document);
    document->windowTaken();
}

void TovraDocumentController::showWindows(const Document& document) { services_.windows.showWindows(document); }

void TovraDocumentController::newWindowForTab(const std::shared_ptr<WindowController>& window) {
    // Made without display, because showDocument would create the window with no tabOf. The window
    // is made next with `window` as tabOf and shown last.
    const auto document = openUntitledDocumentAndDisplay(false);
    makeWindowControllers(document, window.get());
    showWindows(document);
}

// Makes a window only for a document that has none, so showing an open document again does not add
// a second one.
void TovraDocumentController::showDocument(const Document& document) {
    if (document->views().empty()) makeWindowControllers(document);
    showWindows(document);
}

std::shared_ptr<WindowController> TovraDocumentController::frontmostEditorWindow() const {
    // Skips windows without a document, so callers may use the document of the returned window
    // without a null check. The window itself can be null when none qualifies.
    for (auto& window : services_.windows.frontToBack())
        if (window && window->document()) return window;
    return nullptr;
}

void TovraDocumentController::noteNewRecentDocument(const fs::path& path) { services_.recent.note(path); }

}  // namespace tovra
