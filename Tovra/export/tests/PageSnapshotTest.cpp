// PageSnapshotTest.cpp - image exports in a shown window: the PNG read back pixel by pixel, the
// height limit and the width rule at their edges, failures that leave no file, a load that never
// ends; and on a scaled screen (page_snapshot_scale_test), a page too tall for its scale.
#include <gtkmm.h>

#include <atomic>
#include <cstdlib>

#include "editor/EditorPane.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "export/ExportFeature.hpp"
#include "export/ExportServices.hpp"
#include "export/PageSnapshot.hpp"
#include "platform/CHandle.hpp"
#include "testing/HttpServer.hpp"
#include "testing/TestEnv.hpp"

namespace tovra::test {
namespace {

namespace fs = std::filesystem;
using Kind = ExportFormat::Kind;

// Answers the page's render request with canned HTML.
constexpr const char* kRenderHook = R"JS(
  window.renderAnswer = null;
  const original = tovra.handlers['export.render'];
  tovra.handlers['export.render'] = async (p, m) => renderAnswer !== null ? {result: renderAnswer} : original(p, m);
  return true;
)JS";

// A page `height` points tall, red at the top, a magenta mark at its right edge, and blue along
// its last ten points; a `wide` one has a green line running 500 points past its width.
std::string page(const std::string& height, bool wide = false) {
    return "<!doctype html><html><head><style>html,body{margin:0;padding:0}</style></head><body>"
           "<div style=\"height:" + height + "px;position:relative;background:white\">"
           "<div style=\"position:absolute;top:0;left:0;width:100%;height:10px;background:#ff0000\"></div>" +
           "<div style=\"position:absolute;top:20px;right:0;width:20px;height:10px;background:#ff00ff\"></div>" +
           (wide ? "<div style=\"position:absolute;top:100px;left:0;width:1400px;height:10px;background:#00ff00\"></div>" : "") +
           "<div style=\"position:absolute;bottom:0;left:0;width:100%;height:10px;background:#0000ff\"></div>"
           "</div></body></html>";
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<guchar> pixels;  // premultiplied B, G, R, A
    /// {red, green, blue} at (x, y).
    std::array<int, 3> at(int x, int y) const {
        const auto* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
        return {p[2], p[1], p[0]};
    }
};

// The PNG decoded whole; none when it does not decode.
std::optional<Picture> decode(const fs::path& file) {
    GError* error = nullptr;
    CHandle<GdkTexture, g_object_unref> texture(gdk_texture_new_from_filename(file.c_str(), &error));
    if (error) g_error_free(error);
    if (!texture) return std::nullopt;
    Picture picture;
    picture.width = gdk_texture_get_width(texture.get());
    picture.height = gdk_texture_get_height(texture.get());
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
    gdk_texture_download(texture.get(), picture.pixels.data(), static_cast<gsize>(picture.width) * 4);
    return picture;
}

// What a snapshot or an export came to; held by its completion, which may outlive a failed wait.
struct Outcome : std::enable_shared_from_this<Outcome> {
    bool finished = false;
    std::optional<AppError> error;
    std::function<void(std::optional<AppError>)> done() {
        return [self = shared_from_this()](std::optional<AppError> error) {
            self->error = std::move(error);
            self->finished = true;
        };
    }
};

class PageSnapshotTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        exports = ExportServices::make(*defaults, scheduler, nullptr);
        services->exports = exports;
        useFeatures({makeExport});
    }
    std::shared_ptr<EditorController> window() {
        hookedSpare(kRenderHook);
        document = open("Note.md", "# Note\n");
        auto controller = shown(document);
        factor = gtk_widget_get_scale_factor(GTK_WIDGET(controller->window()->gtkWindow().gobj()));
        // A run on a scaled screen says so, lest it measure nothing new.
        if (const char* expected = std::getenv("TOVRA_TEST_SCALE")) {
            EXPECT_EQ(factor, std::atoi(expected));
        }
        return controller;
    }
    /// Takes a snapshot of `html` in `controller`'s pane and waits for its outcome.
    std::optional<AppError> take(EditorController& controller, const std::string& html, const fs::path& to,
                                 double heightLimit = PageSnapshot::kHeightLimit) {
        const auto outcome = std::make_shared<Outcome>();
        PageSnapshot::Config config;
        config.html = html;
        config.to = to;
        config.pane = controller.editorPane();
        config.context = exports->offscreenContext();
        config.scheduler = &scheduler;
        config.heightLimit = heightLimit;
        config.done = outcome->done();
        PageSnapshot::take(exports->snapshots, std::move(config));
        EXPECT_TRUE(pumpUntil([&] { return outcome->finished; })) << "the snapshot never finished";
        return outcome->error;
    }

    std::shared_ptr<ExportServices> exports;
    std::shared_ptr<MarkdownDocument> document;
    /// The shown window's scale.
    int factor = 1;
};

TEST_F(PageSnapshotTest, AnImageExportPicturesTheWholePage900PointsWideAtTheWindowsScale) {
    const auto controller = window();
    script(*controller->web(), "renderAnswer = {html: " + json(page("3000", true)).dump() + "}; return true;");
    const auto& pane = controller->editorPane()->widget();
    // Windows narrower and wider than the page: the view keeps its own size in either.
    struct Size {
        int width, height;
        bool narrow;
    };
    for (const auto size : {Size{600, 500, true}, Size{1400, 1000, false}}) {
        SCOPED_TRACE(size.width);
        controller->window()->gtkWindow().set_default_size(size.width, size.height);
        ASSERT_TRUE(pumpUntil([&] { return pane.get_width() > 0 && (pane.get_width() < 900) == size.narrow; }))
            << pane.get_width();
        const auto outcome = std::make_shared<Outcome>();
        const auto file = files / "Note.png";
        feature<ExportFeature>(*controller)->exportDocument(ExportFormat{Kind::png}, file, std::nullopt, outcome->done());
        ASSERT_TRUE(pumpUntil([&] { return outcome->finished; })) << "the export never finished";
        ASSERT_FALSE(outcome->error) << outcome->error->message;
        const auto picture = decode(file);
        ASSERT_TRUE(picture) << "the PNG does not decode";
        EXPECT_EQ(picture->width, 900 * factor);
        EXPECT_EQ(picture->height, 3000 * factor);
        // The page itself, top to bottom: red above, white between, blue at the foot; its right
        // edge where the picture's is, and what overflows it cut off.
        EXPECT_EQ(picture->at(450 * factor, 5 * factor), (std::array<int, 3>{255, 0, 0}));
        EXPECT_EQ(picture->at(890 * factor, 25 * factor), (std::array<int, 3>{255, 0, 255}));
        EXPECT_EQ(picture->at(899 * factor, 105 * factor), (std::array<int, 3>{0, 255, 0}));
        EXPECT_EQ(picture->at(450 * factor, 1500 * factor), (std::array<int, 3>{255, 255, 255}));
        EXPECT_EQ(picture->at(450 * factor, picture->height - 5 * factor), (std::array<int, 3>{0, 0, 255}));
        // The unseen view leaves the window with the snapshot, and no sibling stays beside the file.
        EXPECT_TRUE(pumpUntil([&] { return exports->snapshots->empty(); }));
        EXPECT_EQ(entryNames(files.path()), (std::set<std::string>{"Note.md", "Note.png"}));
    }
}

TEST_F(PageSnapshotTest, APageUpToTheHeightLimitIsPicturedAndATallerOneIsRefusedWithoutWriting) {
    const auto controller = window();
    // Half a point under the limit counts as the limit itself.
    const auto under = files / "under.png";
    ASSERT_FALSE(take(*controller, page("1999.5"), under, 2000));
    const auto picture = decode(under);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->height, 2000 * factor);

    // Half a point over: code 4, and what stood at the target stays as it was.
    const auto over = files / "over.png";
    writeFile(over, "earlier");
    const auto refused = take(*controller, page("2000.5"), over, 2000);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, PageSnapshot::kTooLongCode);
    EXPECT_EQ(refused->message, "The document is too long for one image.");
    EXPECT_EQ(refused->suggestion, "Export it as PDF instead.");
    EXPECT_EQ(fileText(over), "earlier");
    EXPECT_EQ(entryNames(files.path()), (std::set<std::string>{"Note.md", "over.png", "under.png"}));
}

TEST_F(PageSnapshotTest, PagesUpTo16000PointsKeepTheScreensScaleAndTallerOnesGetAPixelAPoint) {
    EXPECT_EQ(PageSnapshot::pixelScale(16000, 2), 2);
    EXPECT_EQ(PageSnapshot::pixelScale(16001, 2), 1);
    EXPECT_EQ(PageSnapshot::pixelScale(16000, 1), 1);
    const auto controller = window();
    struct Case {
        const char* height;
        int width;
        int pictureHeight;
    };
    for (const auto& c : {Case{"16000", 900 * factor, 16000 * factor}, Case{"16001", 900, 16001}}) {
        SCOPED_TRACE(c.height);
        const auto file = files / (std::string(c.height) + ".png");
        ASSERT_FALSE(take(*controller, page(c.height), file));
        const auto picture = decode(file);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width, c.width);
        // Laid out zoomed out on a scaled screen, a page of an odd height rounds up a pixel.
        EXPECT_NEAR(picture->height, c.pictureHeight, c.width < 900 * factor ? 1 : 0);
        // The page laid out 900 points wide either way: its right edge is the picture's.
        const int perPoint = c.width / 900;
        EXPECT_EQ(picture->at(c.width / 2, 2), (std::array<int, 3>{255, 0, 0}));
        EXPECT_EQ(picture->at(890 * perPoint, 25 * perPoint), (std::array<int, 3>{255, 0, 255}));
        EXPECT_EQ(picture->at(c.width / 2, c.pictureHeight - 4), (std::array<int, 3>{0, 0, 255}));
    }
}

TEST_F(PageSnapshotTest, ALoadThatNeverEndsShowsTheImageMessageAfterTheTimeLimitAndWritesNothing) {
    std::atomic<bool> asked{false};
    HttpServer server([&](const HttpServer::Request&) {
        asked = true;
        HttpServer::Response response;
        response.headers = {{"Content-Type", "image/png"}};
        response.announcedLength = 100000;
        response.stall = true;
        return response;
    });
    const auto controller = window();
    const auto html = "<!doctype html><html><body><img src=\"" + server.url("/never.png") + "\"></body></html>";
    script(*controller->web(), "renderAnswer = {html: " + json(html).dump() + "}; return true;");
    const auto file = files / "Never.png";
    feature<ExportFeature>(*controller)->askAndExport(ExportFormat{Kind::png}, file);
    ASSERT_TRUE(pumpUntil([&] { return asked.load(); })) << "the picture was never asked for";
    EXPECT_FALSE(shownAlert());
    scheduler.advance(exports->snapshotLimit);
    ASSERT_TRUE(pumpUntil([&] { return shownAlert() != nullptr; }));
    EXPECT_EQ(answerAlert(), "The image could not be created.");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(pumpUntil([&] { return exports->snapshots->empty(); }));
}

}  // namespace
}  // namespace tovra::test
