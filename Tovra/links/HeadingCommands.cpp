// HeadingCommands.cpp
#include "links/HeadingCommands.hpp"

#include <gtk/gtk.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/applicationwindow.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "doctools/JobHost.hpp"
#include "document/DocumentError.hpp"
#include "document/EditorView.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/DocumentTools.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"
#include "links/HeadingSheets.hpp"
#include "links/LinkFilter.hpp"
#include "links/LinkRewrite.hpp"
#include "links/SheetWindow.hpp"
#include "shell/Localization.hpp"
#include "TovraCore/CoreError.hpp"
#include "web/PageKind.hpp"

namespace fs = std::filesystem;

namespace tovra::HeadingCommands {

namespace {

using Localization::title;
using Slot = std::shared_ptr<DocumentTool> DocumentTools::*;

// The first ring that is available wins: the one from the services, then the editor window's, then
// the display's. With none of them the call does nothing.
void bell(WindowContext& window, const Services& services) {
    if (services.bell) return services.bell();
    if (auto* editor = window.gtkWindow())
        gtk_widget_error_bell(GTK_WIDGET(editor->gobj()));
    else if (auto* display = gdk_display_get_default())
        gdk_display_beep(display);
}

/// The view of `window`'s document that stands for `window`.
std::shared_ptr<EditorView> viewOf(WindowContext& window) {
    // A document can have several views, each in its own window, so the window decides which one
    // is meant. Null means the window has no document or no view of it matches; the apply port
    // reports that as a missing document.
    const auto document = window.document();
    if (!document) return nullptr;
    for (const auto& view : document->views())
        if (LinkRewrite::windowOf(view) == &window) return view;
    return nullptr;
}

/// A snapshot for a plan about the links to the window's document: its input keeps only the
/// documents that may hold one (the page reads every document it is sent in full). The texts
/// are searched on a thread of their own.
void captureLinking(const std::shared_ptr<JobHost>& host, GCancellable* cancellable, DocumentCheckSnapshot::Done done) {
    // Holds a reference of its own, because the search below goes on after this function has
    // returned. The deleter tests for null since a shared pointer made from a null pointer with a
    // deleter still calls it.
    const SheetCancel cancel(cancellable ? G_CANCELLABLE(g_object_ref(cancellable)) : nullptr,
                             [](GCancellable* c) { if (c) g_object_unref(c); });
    DocumentCheckSnapshot::capture(
        host, cancellable,
        [&queue = host->mainQueue(), cancel, done = std::move(done)](TovraCore::AsyncResult<DocumentCheckSnapshot> result) {
            using Result = TovraCore::AsyncResult<DocumentCheckSnapshot>;
            // A failed capture is passed on unchanged, and no thread is started.
            if (!result.ok()) return done(std::move(result));
            std::thread([&queue, cancel, done, snapshot = std::move(result).get()]() mutable {
                // Only the plan's input is narrowed. The snapshot's own documents stay as
                // captured, and HeadingEdits later looks up in them the text each change was
                // planned against.
                snapshot.input.documents = linkingDocuments(snapshot.input);
                // Back to the main queue, so `done` does not run on the searching thread.
                queue.post([cancel, done, snapshot = std::move(snapshot)]() mutable {
                    // Tested after the hop to the main queue, so a cancel made while the texts
                    // were searched still counts: the caller gets TaskCancelled in place of the
                    // snapshot.
                    if (cancel && g_cancellable_is_cancelled(cancel.get()))
                        return done(Result(std::make_exception_ptr(TovraCore::TaskCancelled())));
                    done(Result(std::move(snapshot)));
                });
            }).detach();
        });
}

PlanSheetPorts portsFor(WindowContext& window, const std::shared_ptr<JobHost>& host, AliveToken::Watch alive,
                        const Services& services) {
    // The service is dereferenced here and the edits in the apply port, both without a test; open
    // has turned back before this point if either is null. The apply port holds the window by
    // reference and relies on `alive` to tell whether it may be used.
    return PlanSheetPorts{
        .host = host,
        .scheduler = services.scheduler,
        .service = *services.service,
        .capture = [host](GCancellable* cancellable,
                          DocumentCheckSnapshot::Done done) { captureLinking(host, cancellable, std::move(done)); },
        .apply =
            [&window, alive, edits = services.edits](std::vector<HeadingRenamePlan::Document> documents,
                                                     DocumentCheckSnapshot snapshot, std::optional<CreatedFile> created,
                                                     std::string undone, HeadingEdits::Applied done) {
                // The order matters: the window is a plain reference and may be gone, so viewOf is
                // called only while `alive` has not expired.
                const auto view = alive.expired() ? nullptr : viewOf(window);
                // The sheet still gets an answer when its window or view is gone, so it is not
                // left waiting.
                if (!view) return done(std::make_exception_ptr(DocumentError::missing()));
                edits->applyAcrossDocuments(std::move(documents), std::move(snapshot), view, std::move(created),
                                            std::move(undone), std::move(done));
            },
    };
}

void opened(Sheet sheet, WindowContext& window, const std::shared_ptr<JobHost>& host, AliveToken::Watch alive,
            const Services& services, const nlohmann::json& reply) {
    const bool extract = sheet == Sheet::extractSection;
    const auto from = reply.find("from");
    const auto text = reply.find("text");
    const auto name = reply.find("name");
    auto* editor = window.gtkWindow();
    // The reply comes from the page, so its shape is tested before a value is read: a whole number
    // "from", a string "text" and, for an extraction, a string "name". A missing window ends here
    // too, as the sheet needs one to open on.
    if (from == reply.end() || !from->is_number_integer() || text == reply.end() || !text->is_string() ||
        (extract && (name == reply.end() || !name->is_string())) || !editor) {
        bell(window, services);
        return;
    }
    auto& tools = *window.find<DocumentTools>();
    // Names the field for this kind of sheet, so the code that stores and clears the window below
    // serves both kinds.
    const Slot slot = extract ? &DocumentTools::sectionExtract : &DocumentTools::headingRename;
    auto ports = portsFor(window, host, alive, services);
    std::shared_ptr<SheetModel> model;
    SheetWindow::Texts texts;
    std::optional<SheetWindow::Chooser> chooser;
    if (extract) {
        auto made = SectionExtractSheet::create(std::move(ports), from->get<std::int64_t>(), text->get<std::string>(),
                                                name->get<std::string>());
        texts = {title("Extract Section"), Localization::format("Extract \u201c%@\u201d", {made->heading()}),
                 Pango::EllipsizeMode::END, title("New file:"), title("New file"), title("File name or path"),
                 title("Changes"), title("Extract")};
        // The chooser is handed to the window and may be called late, so it does not keep the
        // model alive. Once the model is gone there is no folder to start in, and a chosen file is
        // ignored.
        const std::weak_ptr<SectionExtractSheet> weak = made;
        chooser = SheetWindow::Chooser{
            [weak]() -> std::optional<fs::path> {
                const auto sheet = weak.lock();
                return sheet ? sheet->currentFolder() : std::nullopt;
            },
            [weak](const fs::path& file) {
                if (const auto sheet = weak.lock()) sheet->chose(file);
            }};
        model = made;
    } else {
        model = HeadingRenameSheet::create(std::move(ports), from->get<std::int64_t>(), text->get<std::string>());
        texts = {title("Rename Heading"), title("Rename Heading"), Pango::EllipsizeMode::MIDDLE, title("Heading:"),
                 title("Heading"), {}, title("Links to update"), title("Rename")};
    }
    // A sheet opened meanwhile (the reply of an earlier command) stays.
    if (tools.*slot) return;
    // The callback has to know which window it speaks for, yet it is passed to the call that
    // creates that window. The holder is therefore shared, and is filled once the window exists.
    // It is weak, so the callback does not keep its own window alive.
    auto holder = std::make_shared<std::weak_ptr<SheetWindow>>();
    auto detached = [&tools, slot, life = tools.life(), holder] {
        const auto shown = holder->lock();
        // `life` is tested first because `tools` is a reference that may have ended. The slot is
        // emptied only if it still holds this very window, so a late call cannot remove a sheet
        // that took its place.
        if (!life.expired() && shown && tools.*slot == shown) tools.*slot = nullptr;
    };
    const auto made = SheetWindow::create(model, editor, std::move(texts), std::move(chooser), detached);
    *holder = made;
    // Stored before the window is presented and the model started, so that a callback during
    // either finds the slot filled and a second sheet is turned away.
    tools.*slot = made;
    made->present();
    model->start();
}

}  // namespace

void open(Sheet sheet, WindowContext& window, std::shared_ptr<JobHost> host, AliveToken::Watch alive,
          const Services& services) {
    const bool extract = sheet == Sheet::extractSection;
    auto& tools = *window.find<DocumentTools>();
    // An open sheet ends the command here at once. The slot is tested again in `opened`, since two
    // commands may both pass this line before the first reply arrives.
    if (!window.facts().attached() || (extract ? tools.sectionExtract : tools.headingRename)) return;
    const auto document = window.document();
    // The tests for the service and the edits are what portsFor relies on when it dereferences
    // them.
    if (!document || !document->filePath() || !services.service || !services.edits) return;
    window.call(extract ? PageKind::sectionCurrent : PageKind::headingCurrent, nlohmann::json::object(),
                [sheet, &window, host = std::move(host), alive, services](BridgeResult result) {
                    // Comes before the first use of `window`, which is held by reference and may
                    // be gone when the page answers.
                    if (alive.expired()) return;
                    // Null, a string or a list counts as no heading at the caret; what an object
                    // holds is checked in `opened`.
                    if (!result.ok() || !result.value().is_object()) return bell(window, services);
                    opened(sheet, window, host, alive, services, result.value());
                });
}

}  // namespace tovra::HeadingCommands
