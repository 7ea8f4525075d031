// WebLimits.hpp - the delays, sizes and caps of the editor web host, in one place so tests
// can shorten them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace tovra {

/// The scheme, host and first path segment every editor page lives under; views navigate
/// nowhere else and the bridge hears only pages shown from here.
inline constexpr std::string_view kEditorOrigin = "app://editor/";
/// The page a pool view loads, and the hidden page that draws diagrams.
inline constexpr const char* kEditorPageUri = "app://editor/index.html";
inline constexpr const char* kDiagramPageUri = "app://editor/diagram.html";
/// The editor page's script in the web folder, which each pool view is given as it is made.
inline constexpr const char* kEditorScript = "editor.js";
/// Beside it: what puts the page's look in place before a served first screen paints.
inline constexpr const char* kFirstLookScript = "first-look.js";
/// The name under which pages post to the application.
inline constexpr const char* kBridgeHandlerName = "tovra";
/// The only envelope version either side speaks.
inline constexpr int kBridgeProtocolVersion = 1;

struct WebLimits {
    /// After a take, the pool waits this long before it makes the next spare view, so the
    /// cost of a new view does not fall into the opening of the window that took one.
    std::chrono::milliseconds poolRefillDelay{1000};
    /// A taken page that has not painted yet holds the refill back by another delay, at most
    /// this many times: a new web process would take the processor from its first frame.
    int poolRefillWaits = 4;
    /// Largest image file the scheme serves under the host "file" (a file of exactly this
    /// size is served).
    std::uint64_t imageByteLimit = 52'428'800;
    /// Time one diagram job may take, counted from its start.
    std::chrono::milliseconds diagramTimeout{5000};
    /// Time the first job in a new diagram page may take: it sets up the drawing library too.
    std::chrono::milliseconds diagramFirstTimeout{20000};
    /// Quiet after the last diagram job, after which the hidden diagram page is let go (its
    /// web process with it); the next job makes it anew.
    std::chrono::milliseconds diagramIdleRelease{60000};

    /// Size the hidden diagram page lays out against.
    int diagramViewWidth = 1000;
    int diagramViewHeight = 800;
};

}  // namespace tovra
