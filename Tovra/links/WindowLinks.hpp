// WindowLinks.hpp - an editor window's LinkPort: drops the window's wiki names and tells its
// page, holds its backlinks refresh timer and computation, and sends its edit notices.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "editor/LinkPort.hpp"
#include "links/Backlinks.hpp"

namespace tovra {

class HeadingEdits;
class LinkService;
class Scheduler;
class SerialQueue;
class WindowContext;

/// What every window's port shares, made by the application.
struct WindowLinksServices {
    Scheduler& scheduler;
    /// The windows whose edit notice is pending (the link service's); null: no notices.
    std::shared_ptr<std::set<std::uint64_t>> editedNotes = {};
    /// The windows of every open document but `edited`'s, and the number of open documents.
    std::function<std::vector<WindowContext*>(WindowContext& edited)> otherWindows = {};
    std::function<std::size_t()> documentCount = {};
    /// Where the linking notes are read; none: on the main thread.
    SerialQueue* reads = nullptr;
    Backlinks::Options backlinks = {};
    /// Runs when a computation of the window's backlinks ended: whether its rows were sent.
    std::function<void(bool sent)> computed = {};
    /// What the refresh timer runs; empty: the window's own refresh.
    std::function<void(WindowContext&)> refresh = {};
    /// What Rename Heading and Extract Section carry their plans out with; null: they do nothing.
    LinkService* service = nullptr;
    HeadingEdits* edits = nullptr;
    /// Rings instead of the window's error bell when a sheet cannot open (tests).
    std::function<void()> bell = {};
};

std::unique_ptr<LinkPort> makeWindowLinks(WindowContext& window, WindowLinksServices services);

/// `refresh` is what the timer runs for the window (nothing when empty).
std::unique_ptr<LinkPort> makeWindowLinks(WindowContext& window, Scheduler& scheduler,
                                          std::function<void(WindowContext&)> refresh = {});

}  // namespace tovra
