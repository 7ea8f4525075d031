// DocumentWindow.cpp - the plain document window: title, folder line and the text, read-only.
#include "editor/DocumentWindow.hpp"

#include <gtkmm.h>

#include "document/MarkdownDocument.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace tovra {

// Shows one document's text in a read-only GTK window with a title and an optional folder line.
// create makes the shared object, sets the document and then calls build, which makes the widgets,
// connects the signals and fills in the text. The document is held weakly, and its edited observer
// refreshes the title alone. Closing hides the window first and reports through the closed hook on
// a later turn of the main queue. As there is no page, flush answers with a failure.
struct DocumentWindow::Widgets {
    Gtk::ApplicationWindow window;
    Gtk::Box box{Gtk::Orientation::VERTICAL};
    Gtk::Label folder;
    Gtk::ScrolledWindow scroller;
    Gtk::TextView text;
};

namespace {

constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

}  // namespace

std::shared_ptr<DocumentWindow> DocumentWindow::create(const Glib::RefPtr<Gtk::Application>& application,
                                                       const std::shared_ptr<MarkdownDocument>& document,
                                                       const MainQueue& mainQueue, Hooks hooks) {
    // weak_from_this and shared_from_this work only once a shared pointer owns the object, so
    // build cannot run from the constructor.
    auto window = std::make_shared<DocumentWindow>(Passkey{}, mainQueue, std::move(hooks));
    // Set before build, whose showDocument call reads it.
    window->document_ = document;
    window->build(application);
    return window;
}

DocumentWindow::DocumentWindow(Passkey, const MainQueue& mainQueue, Hooks hooks)
    : mainQueue_(mainQueue), hooks_(std::move(hooks)) {}

// Defined here, where Widgets is a complete type, as the unique pointer needs that to delete it.
DocumentWindow::~DocumentWindow() = default;

void DocumentWindow::build(const Glib::RefPtr<Gtk::Application>& application) {
    widgets_ = std::make_unique<Widgets>();
    auto& w = *widgets_;
    w.window.set_default_size(kDefaultWidth, kDefaultHeight);
    w.folder.set_visible(false);
    w.folder.set_xalign(0);
    w.folder.set_margin(6);
    w.text.set_editable(false);
    w.text.set_monospace(true);
    w.text.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    w.text.set_left_margin(12);
    w.text.set_right_margin(12);
    w.scroller.set_child(w.text);
    w.scroller.set_expand(true);
    w.box.append(w.folder);
    w.box.append(w.scroller);
    w.window.set_child(w.box);

    w.window.signal_close_request().connect(
        [this] {
            widgets_->window.set_visible(false);
            // Released on a later turn of the main loop, not inside the window's own signal.
            mainQueue_.post([weak = weak_from_this()] {
                // The queue holds the window weakly: if it is gone by then, the hook is not
                // called.
                if (auto self = weak.lock(); self && self->hooks_.closed) self->hooks_.closed(self);
            });
            // True stops GTK's default close handling, which would destroy the window. The false
            // below connects this handler ahead of the default one, so that it can.
            return true;
        },
        false);
    w.window.property_is_active().signal_changed().connect([this] {
        // The property also changes when the window loses focus, hence the test.
        if (widgets_->window.is_active() && hooks_.raised) hooks_.raised(shared_from_this());
    });
    // Diagnostics, and what the launch tests wait for.
    w.window.signal_map().connect([this] { g_debug("window shown: %s", title().c_str()); });

    application->add_window(w.window);
    showDocument();
    g_debug("window made: %s", title().c_str());
}

std::string DocumentWindow::title() const { return widgets_->window.get_title(); }

void DocumentWindow::showDocument() {
    const auto document = document_.lock();
    if (!document) return;
    showTitle(*document);
    // The buffer gets a copy of the text as it is now; the observer below does not refresh it.
    widgets_->text.get_buffer()->set_text(document->mirror()->text());
    document->setEditedObserver([weak = weak_from_this(), document = std::weak_ptr(document)] {
        const auto self = weak.lock();
        const auto shown = document.lock();
        // After a retarget the former document still has its observer. This comparison keeps it
        // from putting its own title on the window.
        if (!self || !shown || self->document_.lock() != shown) return;
        self->showTitle(*shown);
        if (shown->isDocumentEdited()) g_debug("window edited: %s", self->title().c_str());
    });
}

void DocumentWindow::showTitle(const MarkdownDocument& document) {
    // GTK draws no mark on the close button: the title carries it.
    widgets_->window.set_title(document.displayName() + (document.isDocumentEdited() ? " \u2022" : ""));
}

void DocumentWindow::flush(const std::string& reason, std::function<void(FlushAnswer)> done) {
    // Posted rather than called directly, so the caller has returned from flush before the answer
    // arrives.
    mainQueue_.post([done = std::move(done)] { done(FlushAnswer::failure("no editor page")); });
}

void DocumentWindow::showFolder(const std::filesystem::path& folder) {
    widgets_->folder.set_text(displayPath(folder));
    widgets_->folder.set_visible(true);
}

void DocumentWindow::changeColumns(bool forcePaint, std::function<void()> presented, std::function<void()> change) {
    // The change takes effect at once, without regard to forcePaint; presented follows on a later
    // turn of the queue.
    change();
    if (presented) mainQueue_.post(std::move(presented));
}

void DocumentWindow::retarget(std::shared_ptr<MarkdownDocument> document) {
    document_ = document;
    showDocument();
    g_debug("window now shows: %s", title().c_str());
}

void DocumentWindow::present() {
    widgets_->window.present();
    // The hook may run again when the window becomes active, so it must bear being called twice
    // for one present.
    if (hooks_.raised) hooks_.raised(shared_from_this());
}

}  // namespace tovra
