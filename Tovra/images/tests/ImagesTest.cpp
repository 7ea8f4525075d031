// ImagesTest.cpp - pasted images through real pages: the page's image writes stored beside the
// document and linked where the paste was, refused data, untitled documents, a failed store,
// the window's Paste handing the page the clipboard's image, Download All Web Images from a
// local server, and the image menu's Size, syntax, Show and Trash items.
#include <glib.h>
#include <gtkmm.h>

#include <fstream>
#include <iterator>

#include "assets/AssetStore.hpp"
#include "assets/WebImageFetch.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "testing/FakeQuietFiles.hpp"
#include "images/ImageForm.hpp"
#include "images/ImageUploader.hpp"
#include "images/ImagesFeature.hpp"
#include "settings/Defaults.hpp"
#include "folders/FileOps.hpp"
#include "folders/WikiRename.hpp"
#include "settings/Keys.hpp"
#include "testing/FakeFileManager.hpp"
#include "testing/FakeWikiRename.hpp"
#include "testing/TestSessionBus.hpp"
#include "testing/HttpServer.hpp"
#include "testing/TestEnv.hpp"
#include "web/PageKind.hpp"

namespace tovra::test {
namespace {

const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR pixels", 24);
const std::string kOtherPng("\x89PNG\r\n\x1a\n other pixels", 22);

std::string base64(const std::string& bytes) {
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out = text;
    g_free(text);
    return out;
}

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ImagesTest : public FeatureTest<makeImages> {
protected:
    void SetUp() override {
        FeatureTest::SetUp();
        services->assets = std::make_shared<AssetStore>(*defaults, queue, holdRoot.path() / "Untitled Assets");
    }

    /// `asset.write` (or `kind`) as the page posts it; the reply's result.
    json post(EditorController& controller, const json& payload, const std::string& kind = "asset.write") {
        const auto reply = script(*controller.web(), "return (await tovra.post('" + kind + "', " + payload.dump() + ")).result;");
        return reply;
    }
    /// Posts `asset.write` without waiting; the answer lands in window.answer.
    void postLater(EditorController& controller, const json& payload) {
        script(*controller.web(), "window.answer = null; tovra.post('asset.write', " + payload.dump() +
                                      ").then((r) => { window.answer = r.result; }); return true;");
    }
    json answer(EditorController& controller) { return script(*controller.web(), "return window.answer;"); }

    TempDir holdRoot;
};

// A paste links the stored file over the caret as one change; the same bytes again reuse the
// file, other bytes under the same name get the next number.
TEST_F(ImagesTest, PastedImagesAreStoredBesideTheDocumentAndLinkedWhereThePasteWas) {
    const auto document = open("Trip.md", "before after\n");
    const auto controller = shown(document);
    select(*controller, 7, 7);
    controller->call(PageKind::cmdExecute, {{"commandId", "pasteImage"}, {"args", {{"data", base64(kPng)}, {"type", "image/png"}}}},
                     [](const BridgeResult&) {});
    ASSERT_TRUE(pumpUntil([&] { return pageText(*controller->web()) != "before after\n"; }));
    EXPECT_EQ(pageText(*controller->web()), "before ![](Trip.assets/image.png)after\n");
    EXPECT_EQ(pageSelection(*controller), json({33, 33})) << "the caret goes behind the link";
    EXPECT_EQ(contents(files / "Trip.assets/image.png"), kPng);
    controller->call(PageKind::cmdExecute, {{"commandId", "undo"}}, [](const BridgeResult&) {});
    EXPECT_TRUE(pumpUntil([&] { return pageText(*controller->web()) == "before after\n"; })) << "one undo step";

    EXPECT_EQ(post(*controller, {{"data", base64(kPng)}, {"type", "image/png"}}), json({{"src", "Trip.assets/image.png"}}));
    EXPECT_EQ(post(*controller, {{"data", base64(kOtherPng)}, {"name", "image.png"}}),
              json({{"src", "Trip.assets/image-2.png"}}));
    EXPECT_EQ(post(*controller, {{"data", base64(kOtherPng)}, {"name", "my shot (1).png"}}),
              json({{"src", "Trip.assets/my%20shot%20%281%29.png"}}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(files / "Trip.assets"), {}), 3);
}

// What is no image data is refused without a word and without a file.
TEST_F(ImagesTest, DataThatIsNoBase64IsRefused) {
    const auto document = open("Trip.md", "x\n");
    const auto controller = shown(document);
    const auto padded = base64(kPng);
    const std::string unpadded = base64("ab").substr(0, 3);
    for (const json& data : {json("not base64!"), json(padded.substr(0, 8) + "\n" + padded.substr(8)), json(unpadded),
                             json(""), json(42), json()}) {
        SCOPED_TRACE(data.dump());
        json payload = {{"name", "x.png"}};
        if (!data.is_null()) payload["data"] = data;
        EXPECT_EQ(post(*controller, payload), json({{"error", "no image data"}}));
    }
    EXPECT_FALSE(std::filesystem::exists(files / "Trip.assets"));
    EXPECT_EQ(answerAlert(), "");
}

// An untitled document's images wait in its holding folder, linked by their file addresses.
TEST_F(ImagesTest, AnUntitledDocumentsImagesGoToItsHoldingFolder) {
    const auto document = untitled();
    const auto controller = shown(document);
    const auto file = holdRoot / "Untitled Assets" / document->holdId() / "image.png";
    char* address = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    EXPECT_EQ(post(*controller, {{"data", base64(kPng)}}), json({{"src", address}}));
    g_free(address);
    EXPECT_EQ(contents(file), kPng);
}

// A store that fails shows the alert on the window; the page hears why once it was closed.
TEST_F(ImagesTest, AFailedStoreShowsTheAlertThenAnswersTheError) {
    const auto document = open("Trip.md", "x\n");
    const auto controller = shown(document);
    files.write("Trip.assets", "a file where the folder goes");
    script(*controller->web(),
           "window.answer = null; tovra.post('asset.write', {data: '" + base64(kPng) +
               "'}).then((r) => { window.answer = r.result; }); return true;");
    std::string alert;
    ASSERT_TRUE(pumpUntil([&] {
        if (script(*controller->web(), "return window.answer;") != json()) return true;
        alert = answerAlert();
        return !alert.empty();
    }));
    EXPECT_NE(alert, "");
    ASSERT_TRUE(pumpUntil([&] { return script(*controller->web(), "return window.answer;") != json(); }));
    const auto answer = script(*controller->web(), "return window.answer;");
    ASSERT_TRUE(answer.contains("error")) << answer;
    EXPECT_NE(answer["error"].get<std::string>().find(alert), std::string::npos) << answer;
    EXPECT_EQ(contents(files / "Trip.assets"), "a file where the folder goes");
}

// The window's Paste hands the page an image the clipboard holds without text; text it holds
// is pasted as text.
TEST_F(ImagesTest, PasteTakesTheClipboardsImageAndLeavesTextToThePage) {
    const auto document = open("Trip.md", "");
    const auto controller = shown(document);
    GBytes* bytes = g_bytes_new(kPng.data(), kPng.size());
    GdkContentProvider* image = gdk_content_provider_new_for_bytes("image/png", bytes);
    g_bytes_unref(bytes);
    gdk_clipboard_set_content(clipboard(), image);
    g_object_unref(image);
    auto* window = GTK_WIDGET(controller->window()->gtkWindow().gobj());
    gtk_widget_activate_action(window, "win.paste", nullptr);
    ASSERT_TRUE(pumpUntil([&] { return pageText(*controller->web()) == "![](Trip.assets/image.png)"; }))
        << pageText(*controller->web());
    EXPECT_EQ(contents(files / "Trip.assets/image.png"), kPng);

    gdk_clipboard_set_text(clipboard(), " and text");
    gtk_widget_activate_action(window, "win.paste", nullptr);
    EXPECT_TRUE(pumpUntil([&] { return pageText(*controller->web()) == "![](Trip.assets/image.png) and text"; }))
        << pageText(*controller->web());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(files / "Trip.assets"), {}), 1);
}

/// The test server's loopback address and nothing else.
class LoopbackOnly final : public AddressPolicy {
public:
    bool allows(const sockaddr* address) const override {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return address->sa_family == AF_INET && ntohl(in->sin_addr.s_addr) == 0x7F000001;
    }
};

// A web image the page asks for is stored beside the document and answered with its link and
// path; what is not an image on the web is refused in words.
TEST_F(ImagesTest, WebImagesAreDownloadedIntoTheImagesFolder) {
    HttpServer server([](const HttpServer::Request& request) {
        if (request.target == "/page") return HttpServer::Response{200, {{"Content-Type", "text/html"}}, "<p>", {}, false};
        return HttpServer::Response{200, {{"Content-Type", "image/png"}}, kPng, {}, false};
    });
    LoopbackOnly loopback;
    services->webImages = std::make_shared<WebImageFetcher>(queue, loopback, Resolver::system());
    const auto document = open("Trip.md", "x\n");
    const auto controller = shown(document);

    EXPECT_EQ(post(*controller, {{"url", server.url("/pic.png")}}, "asset.fetch"),
              json({{"src", "Trip.assets/pic.png"}, {"path", (files / "Trip.assets/pic.png").string()}}));
    EXPECT_EQ(contents(files / "Trip.assets/pic.png"), kPng);
    EXPECT_EQ(post(*controller, {{"url", server.url("/page")}}, "asset.fetch"),
              json({{"error", "That address doesn’t point to an image."}}));
    for (const json& url : {json("file:///etc/hostname"), json(42), json()}) {
        json payload = json::object();
        if (!url.is_null()) payload["url"] = url;
        EXPECT_EQ(post(*controller, payload, "asset.fetch"), json({{"error", "Only images on the web are downloaded."}}));
    }
    EXPECT_EQ(server.requestCount(), 2u);
    services->webImages.reset();
}

// Download All Web Images fetches each web image of the page's text from the server, one after
// another in the text's order, a repeated one twice; the stored ones are linked in one change,
// a link in angle brackets replaced as written, and the failure is counted in the alert.
TEST_F(ImagesTest, DownloadAllStoresTheWebImagesAndLinksThem) {
    HttpServer server([](const HttpServer::Request& request) {
        if (request.target == "/missing.png") return HttpServer::Response{404, {}, "gone", {}, false};
        return HttpServer::Response{200, {{"Content-Type", "image/png"}}, kPng + request.target, {}, false};
    });
    LoopbackOnly loopback;
    services->webImages = std::make_shared<WebImageFetcher>(queue, loopback, Resolver::system());
    const auto at = [&](const std::string& path) { return server.url(path); };
    const auto document = open("Trip.md", "![](" + at("/a.png") + ") ![](<" + at("/b.png") + ">) ![](" + at("/missing.png") +
                                              ")\n![](" + at("/a.png") + ") ![](local.png) ![](" + at("/d.png") +
                                              ") `![](" + at("/code.png") + ")` ![](" + at("/e.png") + ")\n");
    const auto controller = shown(document);
    auto* images = feature<ImagesFeature>(*controller);
    ASSERT_TRUE(images);
    const auto before = pageText(*controller->web());

    std::optional<std::pair<int, int>> done;
    images->downloadAllImages([&](int stored, int failed) { done = {stored, failed}; });
    std::string alert;
    ASSERT_TRUE(pumpUntil([&] { return done && !(alert.empty() ? alert = answerAlert() : alert).empty(); }));
    EXPECT_EQ(*done, std::make_pair(4, 1)) << "the repeated link counts once";
    EXPECT_EQ(alert, "1 of 5 web images could not be downloaded.");
    std::vector<std::string> asked;
    for (const auto& request : server.requests()) asked.push_back(request.target);
    EXPECT_EQ(asked, (std::vector<std::string>{"/a.png", "/b.png", "/missing.png", "/a.png", "/d.png", "/e.png"}));
    ASSERT_TRUE(pumpUntil([&] { return pageText(*controller->web()) != before; }));
    EXPECT_EQ(pageText(*controller->web()),
              "![](Trip.assets/a.png) ![](Trip.assets/b.png) ![](" + at("/missing.png") +
                  ")\n![](Trip.assets/a.png) ![](local.png) ![](Trip.assets/d.png) `![](" + at("/code.png") +
                  ")` ![](Trip.assets/e.png)\n");
    EXPECT_EQ(contents(files / "Trip.assets/e.png"), kPng + "/e.png");
    EXPECT_FALSE(std::filesystem::exists(files / "Trip.assets/a-2.png")) << "the same image again is the same file";
    services->webImages.reset();
}

// With upload on paste, the page gets the uploaded image's address; when the upload fails the
// alert shows and the page gets the local file; after the fallback delay it gets the local file
// and the upload's late address is dropped.
TEST_F(ImagesTest, UploadOnPasteAnswersOnceWithTheAddressOrTheLocalFile) {
    TempDir bin;
    const auto fake = [&](const std::string& name, const std::string& body) {
        const auto file = bin.write(name, "#!/bin/sh\n" + body);
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
        return "'" + file.string() + "'";
    };
    services->uploader = std::make_shared<ImageUploader>(*defaults, queue);
    defaults->set(keys::imageUploader, UploaderKind::command);
    defaults->set(keys::imageUploadOnPaste, true);
    const auto document = open("Trip.md", "x\n");
    const auto controller = shown(document);

    defaults->set(keys::imageUploadCommand, fake("up", "echo \"uploaded https://img.example/$(basename \"$1\")\"\n"));
    EXPECT_EQ(post(*controller, {{"data", base64(kPng)}, {"type", "image/png"}}), json({{"src", "https://img.example/image.png"}}));
    EXPECT_EQ(contents(files / "Trip.assets/image.png"), kPng) << "the local file stays";

    defaults->set(keys::imageUploadCommand, fake("fail", "echo 'host refused' >&2; exit 3\n"));
    postLater(*controller, {{"data", base64(kPng)}, {"type", "image/png"}});
    std::string alert;
    // Closing the alert is what finds it: a second look finds none.
    ASSERT_TRUE(pumpUntil([&] { return !(alert.empty() ? alert = answerAlert() : alert).empty(); }));
    EXPECT_EQ(alert, "The image was not uploaded.");
    ASSERT_TRUE(pumpUntil([&] { return answer(*controller) != json(); }));
    EXPECT_EQ(answer(*controller), json({{"src", "Trip.assets/image.png"}}));

    // Answers only when told to: the fallback comes first.
    const auto started = bin / "started";
    const auto go = bin / "go";
    const auto ended = bin / "ended";
    defaults->set(keys::imageUploadCommand,
                  fake("slow", "touch '" + started.string() + "'; while [ ! -e '" + go.string() +
                                   "' ]; do sleep 0.05; done; echo https://img.example/late.png; touch '" + ended.string() + "'\n"));
    postLater(*controller, {{"data", base64(kOtherPng)}, {"type", "image/png"}});
    // The upload starts after the fallback was scheduled.
    ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(started); }));
    scheduler.advance(std::chrono::seconds(30));
    ASSERT_TRUE(pumpUntil([&] { return answer(*controller) != json(); }));
    EXPECT_EQ(answer(*controller), json({{"src", "Trip.assets/image-2.png"}}));
    script(*controller->web(), "window.answer = null; return true;");
    std::ofstream{go};
    ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(ended); }));
    // The late address finds the page answered; nothing else arrives.
    pumpFor(std::chrono::milliseconds(500));
    EXPECT_EQ(answer(*controller), json());
    EXPECT_EQ(answerAlert(), "");
}



// Insert Image: the form at the caret downloads the typed web
// image and puts it in place of the mark at its size; the description goes in as one line.
TEST_F(ImagesTest, TheImageFormInsertsAWebImageAtTheCaret) {
    HttpServer server([](const HttpServer::Request&) {
        return HttpServer::Response{200, {{"Content-Type", "image/png"}}, kPng, {}, false};
    });
    LoopbackOnly loopback;
    services->webImages = std::make_shared<WebImageFetcher>(queue, loopback, Resolver::system());
    defaults->set(keys::downloadWebImages, true);
    gdk_clipboard_set_text(clipboard(), "two\nlines");
    const auto document = open("Trip.md", "before after\n");
    const auto controller = shown(document);
    select(*controller, 7, 7);
    gtk_widget_activate_action(GTK_WIDGET(controller->window()->gtkWindow().gobj()), "win.insertImage", nullptr);
    ASSERT_TRUE(pumpUntil([&] { return controller->popover(PopoverSlot::image) != nullptr; }));
    auto* form = dynamic_cast<ImageForm*>(controller->popover(PopoverSlot::image));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->addressField().get_text(), "") << "two lines of text are no address";
    EXPECT_EQ(script(*controller->web(), "return document.querySelectorAll('.tovra-drop-mark').length;"), 1);
    form->addressField().set_text(server.url("/pic.png"));
    form->descriptionField().set_text("a\n[b]");
    form->sizeField().set_text("50");
    form->press(ImageForm::Action::insert);
    ASSERT_TRUE(pumpUntil([&] { return pageText(*controller->web()) != "before after\n"; }));
    EXPECT_EQ(pageText(*controller->web()), "before <img src=\"Trip.assets/pic.png\" alt=\"a [b]\" style=\"zoom:50%;\" />after\n");
    EXPECT_EQ(contents(files / "Trip.assets/pic.png"), kPng);
    EXPECT_TRUE(pumpUntil([&] { return document->assets().drops.empty(); }));
    services->webImages.reset();
}

// Closed without acting, or replaced by a newer form, a form takes its mark away; with forms
// off the open panel comes at once, and the chosen files go in at one mark in their order.
TEST_F(ImagesTest, TheImageFormsMarkIsUsedUpAndChosenFilesGoInTogether) {
    const auto document = open("Trip.md", "text\n");
    const auto controller = shown(document);
    auto* images = feature<ImagesFeature>(*controller);
    const auto marks = [&] { return script(*controller->web(), "return document.querySelectorAll('.tovra-drop-mark').length;"); };
    auto* window = GTK_WIDGET(controller->window()->gtkWindow().gobj());
    gtk_widget_activate_action(window, "win.insertImage", nullptr);
    ASSERT_TRUE(pumpUntil([&] { return controller->popover(PopoverSlot::image) != nullptr; }));
    auto* first = controller->popover(PopoverSlot::image);
    // The menu item waits while the form's field has the keyboard: the command itself.
    images->insertImage();
    ASSERT_TRUE(pumpUntil([&] { return controller->popover(PopoverSlot::image) != first; }));
    EXPECT_TRUE(pumpUntil([&] { return marks() == 1; })) << "the first form's mark went";
    controller->closeEditorPopovers();
    EXPECT_TRUE(pumpUntil([&] { return marks() == 0; }));
    EXPECT_EQ(pageText(*controller->web()), "text\n");

    const auto a = files.write("in/a.png", kPng), b = files.write("in/b.png", kOtherPng), c = files.write("in/c.gif", "GIF89a");
    images->setImageChooser([&](auto chosen) { chosen({c, a, b}); });
    defaults->set(keys::insertForms, false);
    gtk_widget_activate_action(window, "win.insertImage", nullptr);
    ASSERT_TRUE(pumpUntil([&] { return pageText(*controller->web()) != "text\n"; }));
    EXPECT_EQ(pageText(*controller->web()), "![](Trip.assets/c.gif)\n![](Trip.assets/a.png)\n![](Trip.assets/b.png)text\n");
    EXPECT_EQ(controller->popover(PopoverSlot::image), nullptr);
    // Drawn by the page from the copies beside the note, through the app's own scheme (the
    // caret's line shows its source).
    const std::string copies = "app://file" + (files.path() / "Trip.assets").string();
    EXPECT_TRUE(pumpUntil([&] {
        return script(*controller->web(), "return [...document.querySelectorAll('img.cm-live-image')]"
                                          ".map((i) => i.getAttribute('src')).join(' ');") ==
               json(copies + "/c.gif " + copies + "/a.png");
    })) << script(*controller->web(), "return document.querySelector('.cm-content').innerHTML;").dump();
    // The caret is on the last image: replacing it opens the form even with forms off.
    images->setImageChooser([](auto chosen) { chosen({}); });
    gtk_widget_activate_action(window, "win.insertImage", nullptr);
    ASSERT_TRUE(pumpUntil([&] { return controller->popover(PopoverSlot::image) != nullptr; }));
    auto* replacing = dynamic_cast<ImageForm*>(controller->popover(PopoverSlot::image));
    ASSERT_NE(replacing, nullptr);
    EXPECT_EQ(replacing->addressField().get_text(), "Trip.assets/b.png");
    EXPECT_EQ(replacing->insertButton().get_label(), "Replace");
    replacing->popdown();
    EXPECT_TRUE(pumpUntil([&] { return document->assets().drops.empty() && marks() == 0; }));
    EXPECT_EQ(pageText(*controller->web()), "![](Trip.assets/c.gif)\n![](Trip.assets/a.png)\n![](Trip.assets/b.png)text\n");
}

// Marks on a shown page, one at a point and one over the selection, follow typing before them;
// each is replaced by its text once.
TEST_F(ImagesTest, MarksOnAShownPageFollowTypingBeforeThem) {
    const auto document = open("Trip.md", "one two three");
    const auto controller = shown(document);
    select(*controller, 4, 7);
    const auto ask = [&](ToPageKind kind, const json& payload) {
        auto answer = std::make_shared<std::optional<json>>();
        controller->call(kind, payload, [answer](const BridgeResult& result) { *answer = result.ok() ? result.value() : json(); });
        EXPECT_TRUE(pumpUntil([&] { return answer->has_value(); }));
        return answer->value_or(json());
    };
    const json point = script(*controller->web(),
                              "const c = tovra.view.coordsAtPos(13); return {x: c.left, y: (c.top + c.bottom) / 2};");
    const json atPoint = ask(PageKind::dropMark, point);
    const json atSelection = ask(PageKind::dropMark, json::object());
    EXPECT_EQ(atSelection["text"], "two");
    ASSERT_TRUE(atSelection["rect"].is_object());
    script(*controller->web(), "tovra.view.dispatch({changes: {from: 0, insert: '>> '}}); return true;");
    ask(PageKind::dropInsert, {{"mark", atPoint["mark"]}, {"text", " ![](a.png)"}});
    ask(PageKind::dropInsert, {{"mark", atSelection["mark"]}, {"text", "[B](B.md)"}});
    EXPECT_EQ(pageText(*controller->web()), ">> one [B](B.md) three ![](a.png)");
    EXPECT_EQ(ask(PageKind::dropInsert, {{"mark", atSelection["mark"]}, {"text", "again"}}), json({{"inserted", false}}));
}

// A clipboard owner that offers a picture and never writes it: its writes are held until the
// test lets them fail.
struct SilentProvider {
    GdkContentProvider parent;
};
struct SilentProviderClass {
    GdkContentProviderClass parent;
};
std::vector<GTask*> silentWrites;
G_DEFINE_TYPE(SilentProvider, silent_provider, GDK_TYPE_CONTENT_PROVIDER)
void silent_provider_init(SilentProvider*) {}
void silent_provider_class_init(SilentProviderClass* klass) {
    auto* provider = GDK_CONTENT_PROVIDER_CLASS(klass);
    provider->ref_formats = [](GdkContentProvider*) {
        static const char* types[] = {"image/png"};
        return gdk_content_formats_new(types, 1);
    };
    provider->write_mime_type_async = [](GdkContentProvider* self, const char*, GOutputStream*, int, GCancellable* cancel,
                                         GAsyncReadyCallback callback, gpointer data) {
        silentWrites.push_back(g_task_new(self, cancel, callback, data));
    };
    provider->write_mime_type_finish = [](GdkContentProvider*, GAsyncResult* result, GError** error) {
        return g_task_propagate_boolean(G_TASK(result), error);
    };
}

// The image form waits for the clipboard only so long: with a silent owner it opens without
// the clipboard's picture, and its mark goes with it.
TEST_F(ImagesTest, ASilentClipboardOwnerDoesNotHoldTheImageForm) {
    const auto document = open("Trip.md", "text\n");
    const auto controller = shown(document);
    GdkContentProvider* silent = GDK_CONTENT_PROVIDER(g_object_new(silent_provider_get_type(), nullptr));
    gdk_clipboard_set_content(clipboard(), silent);
    g_object_unref(silent);
    const auto marks = [&] { return script(*controller->web(), "return document.querySelectorAll('.tovra-drop-mark').length;"); };
    gtk_widget_activate_action(GTK_WIDGET(controller->window()->gtkWindow().gobj()), "win.insertImage", nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !silentWrites.empty() && marks() == 1; })) << "the picture was never asked for";
    EXPECT_EQ(controller->popover(PopoverSlot::image), nullptr) << "the form waits a while for the clipboard";
    ASSERT_TRUE(pumpUntil([&] {
        scheduler.advance(ImagesFeature::kClipboardWait);
        return controller->popover(PopoverSlot::image) != nullptr;
    })) << "the form never opened";
    auto* form = dynamic_cast<ImageForm*>(controller->popover(PopoverSlot::image));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->pasteButton(), nullptr) << "no picture was read";
    form->popdown();
    EXPECT_TRUE(pumpUntil([&] { return marks() == 0; }));
    EXPECT_EQ(pageText(*controller->web()), "text\n");
    gdk_clipboard_set_text(clipboard(), "");
    for (GTask* write : std::exchange(silentWrites, {})) {
        g_task_return_new_error(write, G_IO_ERROR, G_IO_ERROR_CANCELLED, "let go");
        g_object_unref(write);
    }
}

// Return presses Insert Clipboard Image while there is no address, and Insert once there is.
TEST_F(ImagesTest, ReturnGoesToTheClipboardImageOnlyWithoutAnAddress) {
    std::vector<ImageForm::Action> pressed;
    auto form = std::make_unique<ImageForm>("", "", true, false, [&](ImageForm::Action action, auto&, auto&, auto) {
        pressed.push_back(action);
    });
    ASSERT_NE(form->pasteButton(), nullptr);
    EXPECT_EQ(form->defaultButton(), form->pasteButton());
    EXPECT_FALSE(form->insertButton().get_sensitive());
    form->addressField().set_text("a");
    EXPECT_EQ(form->defaultButton(), &form->insertButton());
    form->addressField().set_text(" \t");
    EXPECT_EQ(form->defaultButton(), form->pasteButton());
    form->press(ImageForm::Action::insert);
    EXPECT_TRUE(pressed.empty()) << "no address, no Insert";
    ImageForm replace("old.png", "", false, true, [](auto, auto&, auto&, auto) {});
    EXPECT_EQ(replace.insertButton().get_label(), "Replace");
    EXPECT_EQ(replace.defaultButton(), &replace.insertButton());
}

// Asked about a dropped note, Cancel drops everything that came with it; Insert Links with
// Don't ask again links them and keeps the answer.
TEST_F(ImagesTest, TheAskAboutNotesDecidesTheWholeDrop) {
    const auto document = open("Trip.md", "text\n");
    const auto controller = shown(document);
    auto* images = feature<ImagesFeature>(*controller);
    const auto note = files.write("Note.md", "n\n"), picture = files.write("p.png", kPng);
    DropRequest request;
    request.content.files = {note, picture};
    request.askAbout = {note};
    request.at = std::pair{0.0, 0.0};
    images->drop(request, {});
    ASSERT_TRUE(pumpUntil([] { return shownAlert() != nullptr; }));
    EXPECT_EQ(answerAlert(), "Open “Note.md” or insert a link?");
    EXPECT_EQ(script(*controller->web(), "return document.querySelectorAll('.tovra-drop-mark').length;"), 0);
    EXPECT_EQ(pageText(*controller->web()), "text\n");
    EXPECT_FALSE(std::filesystem::exists(files / "Trip.assets"));

    images->drop(request, {});
    ASSERT_TRUE(pumpUntil([] { return shownAlert() != nullptr; }));
    GtkMessageDialog* alert = shownAlert();
    GtkWidget* area = gtk_message_dialog_get_message_area(alert);
    gtk_check_button_set_active(GTK_CHECK_BUTTON(gtk_widget_get_last_child(area)), true);
    gtk_dialog_response(GTK_DIALOG(alert), 2);
    ASSERT_TRUE(pumpUntil([&] { return pageText(*controller->web()) != "text\n"; }));
    EXPECT_EQ(pageText(*controller->web()), "[Note.md](Note.md)\n![](Trip.assets/p.png)text\n");
    EXPECT_EQ(defaults->get(keys::dropMarkdown), DropMarkdown::link);
}
}  // namespace
}  // namespace tovra::test

namespace tovra::test {
namespace {

// A right click on an image in the real page, then the window's Size ▸ 150 % and Switch Image
// Syntax: the page writes that image again, and only it. images.list answers the images near
// the note, as references from the note.
TEST_F(ImagesTest, TheImageMenuActsOnTheRightClickedImage) {
    files.write("a.png", kPng);
    files.write("sub/b.png", kPng);
    const auto document = open("Note.md", "one ![x](a.png) two ![y](a.png)\n");
    const auto controller = shown(document);
    const auto& web = *controller->web();
    // The click falls on the second image (its text, or its picture in live mode).
    script(web, R"JS(
      const c = tovra.view.coordsAtPos(24);
      tovra.view.contentDOM.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true,
        clientX: c.left + 1, clientY: (c.top + c.bottom) / 2}));
      return true;)JS");
    auto* window = GTK_WIDGET(controller->window()->gtkWindow().gobj());
    gtk_widget_activate_action_variant(window, "win.zoomImage", g_variant_new_string("150"));
    ASSERT_TRUE(pumpUntil([&] { return pageText(web) != "one ![x](a.png) two ![y](a.png)\n"; }));
    EXPECT_EQ(pageText(web), "one ![x](a.png) two <img src=\"a.png\" alt=\"y\" style=\"zoom:150%;\" />\n");
    gtk_widget_activate_action(window, "win.switchImageSyntax", nullptr);
    ASSERT_TRUE(pumpUntil([&] { return pageText(web) == "one ![x](a.png) two ![y](a.png)\n"; }));

    EXPECT_EQ(post(*controller, json::object(), "images.list"), json({{"files", {"a.png", "sub/b.png"}}}));
    // A note without a file has no folder to look in.
    const auto unsaved = untitled();
    const auto untitledController = shown(unsaved);
    EXPECT_EQ(post(*untitledController, json::object(), "images.list"), json({{"files", json::array()}}));
}

// The link service as the file operations see it: never busy.
// Show Image in File Manager hands the file to the file manager on the session bus (a stand-in
// on a bus of the test's own). Move Image File to Trash goes through the file operations as the
// application wires them: the file lands in the Trash, the note keeps its reference, and the
// file operations' Undo puts the file back.
TEST_F(ImagesTest, ShowAndTrashActOnTheImagesFile) {
    const auto image = files.write("pics/a.png", kPng);
    const auto document = open("Note.md", "![](pics/a.png)\n");
    const auto controller = shown(document);
    auto* window = GTK_WIDGET(controller->window()->gtkWindow().gobj());

    {
        TestSessionBus bus;
        ASSERT_NE(bus.connection(), nullptr);
        FakeFileManager manager(bus.connection());
        gtk_widget_activate_action_variant(window, "win.showImageInFileManager", g_variant_new_string("pics/a.png"));
        ASSERT_TRUE(pumpUntil([&] { return !manager.shown.empty(); }));
        gchar* uri = g_filename_to_uri(image.c_str(), nullptr, nullptr);
        EXPECT_EQ(manager.shown, std::vector<std::string>{uri});
        g_free(uri);
    }
    {
        // No file manager on the bus and nothing that opens folders: the command says so.
        TestSessionBus bus;
        ASSERT_NE(bus.connection(), nullptr);
        TempDir noApplications;
        EnvGuard dirs("XDG_DATA_DIRS", noApplications.path().string());
        EnvGuard home("XDG_DATA_HOME", noApplications.path().string());
        gtk_widget_activate_action_variant(window, "win.showImageInFileManager", g_variant_new_string("pics/a.png"));
        ASSERT_TRUE(pumpUntil([&] { return shownAlert() != nullptr; })) << "the command said nothing";
        EXPECT_EQ(answerAlert(), "The image file couldn’t be shown.");
    }

    TempDir data;
    EnvGuard dataHome("XDG_DATA_HOME", data.path().string());
    FakeWikiRename links;
    FileOps ops(links, queue, {[] { return std::vector<std::shared_ptr<MarkdownDocument>>(); }, [](const std::exception&) {}});
    FakeQuietFiles quiet(services->offers);
    quiet.onTrash = [&](const std::filesystem::path& file, const std::string& actionName) -> std::optional<std::string> {
        try {
            ops.trash(file, actionName);
        } catch (const std::exception& error) {
            return error.what();
        }
        return std::nullopt;
    };
    gtk_widget_activate_action_variant(window, "win.trashImageFile", g_variant_new_string("pics/a.png"));
    EXPECT_FALSE(std::filesystem::exists(image));
    EXPECT_EQ(contents(data.path() / "Trash/files/a.png"), kPng);
    EXPECT_EQ(ops.undo().undoMenuItemTitle(), "Undo Move to Trash");
    EXPECT_EQ(pageText(*controller->web()), "![](pics/a.png)\n") << "the note keeps its reference";
    ops.undo().undo();
    EXPECT_EQ(contents(image), kPng);
    EXPECT_FALSE(std::filesystem::exists(data.path() / "Trash/files/a.png"));
}

}  // namespace
}  // namespace tovra::test
