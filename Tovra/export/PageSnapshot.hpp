// PageSnapshot.hpp - one PNG picture of a whole export page: the HTML laid out 900 points wide
// in a web view that the window hosts unseen (an unmapped view has no viewport to draw), measured,
// left to settle, captured whole, and written in one piece.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppError.hpp"
#include "platform/Scheduler.hpp"

typedef struct _GCancellable GCancellable;
typedef struct _GdkTexture GdkTexture;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace tovra {

class EditorPane;

class PageSnapshot final : public std::enable_shared_from_this<PageSnapshot> {
    struct Passkey {};

public:
    using Done = std::function<void(std::optional<AppError>)>;
    /// The snapshots at work; each is held here from its start until just after it finished.
    using Running = std::vector<std::shared_ptr<PageSnapshot>>;

    /// The page's width, and the view's height while it is measured, in points.
    static constexpr int kWidth = 900;
    static constexpr int kViewHeight = 800;
    /// The tallest page one picture takes, in points.
    static constexpr double kHeightLimit = 100000;
    /// Pages up to this height are captured at the screen's scale, taller ones at one pixel a
    /// point, which keeps the picture's memory bounded.
    static constexpr double kFullScaleHeight = 16000;
    /// How long the measured page is left to lay out and paint before it is captured.
    static constexpr std::chrono::milliseconds kSettle{300};
    /// How long loading, measuring and capturing may take together before the snapshot gives up
    /// with `failed()`.
    static constexpr std::chrono::milliseconds kTimeLimit{60000};
    /// The export error code of `tooLong()`.
    static constexpr int kTooLongCode = 4;

    struct Config {
        /// The export HTML.
        std::string html;
        /// Where its relative references resolve; none for an untitled document.
        std::optional<std::filesystem::path> baseFolder;
        /// The PNG file to write.
        std::filesystem::path to;
        /// Called once, on the main thread.
        Done done;
        /// The pane of a shown window, which lays the view out; null fails at once.
        EditorPane* pane = nullptr;
        /// The off-screen views' context.
        WebKitWebContext* context = nullptr;
        /// Runs the time limit; none: no limit.
        Scheduler* scheduler = nullptr;
        std::chrono::milliseconds timeLimit = kTimeLimit;
        double heightLimit = kHeightLimit;
    };

    /// Starts a snapshot and holds it in `running` until it has finished.
    static void take(std::shared_ptr<Running> running, Config config);

    /// "The image could not be created." (export error code 1).
    static AppError failed();
    /// "The document is too long for one image." with "Export it as PDF instead." (code 4).
    static AppError tooLong();
    /// Pixels a point of the picture of a page `height` points tall, on a screen of `scale`.
    static int pixelScale(double height, int scale) { return height <= kFullScaleHeight ? scale : 1; }

    PageSnapshot(Passkey, std::shared_ptr<Running> running, Config config);
    ~PageSnapshot();
    PageSnapshot(const PageSnapshot&) = delete;
    PageSnapshot& operator=(const PageSnapshot&) = delete;

    /// The view the page is laid out in, for tests.
    WebKitWebView* web() const noexcept { return web_; }

private:
    void load();
    void loaded();
    void measured(std::optional<double> height);
    void settle();
    void laidOut();
    void capture();
    void captured(GdkTexture* texture);
    void finish(std::optional<AppError> error);

    std::weak_ptr<Running> running_;
    Config config_;
    WebKitWebView* web_ = nullptr;
    GCancellable* cancellable_ = nullptr;
    double height_ = kViewHeight;
    /// Pixels a point of the picture.
    int pixels_ = 1;
    bool loading_ = true;
    bool finished_ = false;
    unsigned settle_ = 0;
    ScopedTimer limit_;
};

}  // namespace tovra
