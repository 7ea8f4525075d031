// ExportFeature.cpp - the export commands, their destinations and the export itself.
#include "export/ExportFeature.hpp"

#include <giomm/actionmap.h>
#include <giomm/simpleaction.h>
#include <gtkmm.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <thread>

#include "assets/WebImageFetch.hpp"
#include "document/DocumentError.hpp"
#include "document/MarkdownDocument.hpp"
#include "document/PrintInfo.hpp"
#include "editor/CommandRules.hpp"
#include "editor/EditorServices.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"
#include "export/ExportFiles.hpp"
#include "export/ExportProfiles.hpp"
#include "export/ExportServices.hpp"
#include "export/ImageInlining.hpp"
#include "export/Pandoc.hpp"
#include "export/PandocExport.hpp"
#include "export/PrintOptions.hpp"
#include "platform/Base64.hpp"
#include "platform/MainQueue.hpp"
#include "platform/ScratchFolder.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "TovraCore/Functions.hpp"
#include "TovraCore/RopeMirror.hpp"
#include "ui/Alert.hpp"
#include "ui/FileChooser.hpp"
#include "web/PageKind.hpp"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace tovra {

namespace {

using Kind = ExportFormat::Kind;

// The menu's export actions and their formats.
struct Command {
    const char* action;
    Kind kind;
};
// Only formats that need no parameter stand here; install gives each the same handler. Pandoc and
// profile exports carry a target and are added there by hand.
constexpr Command kCommands[] = {
    {"exportHTML", Kind::html}, {"exportPlainHTML", Kind::plainHTML}, {"exportWord", Kind::docx},
    {"exportRTF", Kind::rtf},   {"exportRTFD", Kind::rtfd}, {"exportPDF", Kind::pdf}, {"exportImage", Kind::png},
};

// Exports, printing and the preview read the page; page layout only the document's setup.
bool exportAttached(const CommandFacts& f) { return f.attached; }

// exportAgain is missing on purpose of the table's form: a rule sees only the command facts, while
// that action also depends on the last export. validate sets it separately.
constexpr ActionRule kExportRules[] = {
    {"exportHTML", exportAttached},   {"exportPlainHTML", exportAttached}, {"exportWord", exportAttached},
    {"exportRTF", exportAttached},    {"exportRTFD", exportAttached},      {"exportPDF", exportAttached},
    {"exportImage", exportAttached},  {"exportPandoc", exportAttached},    {"exportProfile", exportAttached},
    {"printDocument", exportAttached}, {"showPagePreview", exportAttached},
    {"runPageLayout", [](const CommandFacts& f) { return f.hasDocument; }},
};

// A missing document gets the same message as the checks made on this side of the bridge; any
// other error keeps its domain, code and message and has no further details.
AppError fromBridge(const BridgeError& error) {
    if (error.kind == BridgeError::Kind::documentMissing) return {"document", 0, DocumentError::missing().message(), {}, {}};
    return {error.domain, error.code, error.message, {}, {}};
}

// The paper of the rich-text formats, in points, as it is turned: the document's page setup.
json paperOf(const PrintInfo& info) {
    return {{"width", info.width()}, {"height", info.height()}, {"top", info.top},
            {"left", info.left},     {"bottom", info.bottom},  {"right", info.right}};
}

// The chooser adds no extension of its own: a name typed without one gets the format's.
fs::path withExtension(fs::path file, const ExportFormat& format) {
    // Only a name without any extension is completed. With the extension pdf, "report" becomes
    // "report.pdf", while "report.txt" and "notes.v2" stay as typed.
    if (file.extension().empty() && !format.ext().empty()) file += "." + format.ext();
    return file;
}

}  // namespace

// The services may come in empty; then a set is made from the editor's own settings, scheduler and
// web images. After the constructor both services_ and its pandoc finder are set, and the other
// methods use them without asking.
ExportFeature::ExportFeature(WindowContext& context, std::shared_ptr<ExportServices> services)
    : WindowFeature(context), services_(std::move(services)) {
    if (!services_) {
        const auto& editor = context.services();
        services_ = ExportServices::make(editor.defaults, editor.scheduler, editor.webImages);
    }
    // The finder is put into the services object itself, so everyone who shares these services
    // shares it too.
    if (!services_->pandoc) services_->pandoc = std::make_shared<Pandoc::Finder>();
}

ExportFeature::~ExportFeature() = default;

std::shared_ptr<WindowFeature> makeExport(WindowContext& context) {
    return std::make_shared<ExportFeature>(context, context.services().exports);
}

// Adds the actions to the window's map. Each handler holds the feature weakly, so an action fired
// after the feature is gone does nothing.
void ExportFeature::install(WindowKinds&, Gio::ActionMap& actions) {
    // A plain pointer kept for validate; the map has to live as long as validate may be called.
    actions_ = &actions;
    const auto weak = weakFrom(this);
    for (const auto& command : kCommands) {
        actions.add_action(command.action, [weak, kind = command.kind] {
            if (const auto self = weak.lock()) self->askAndExport(ExportFormat{kind});
        });
    }
    actions.add_action("printDocument", [weak] {
        if (const auto self = weak.lock()) self->printDocument();
    });
    actions.add_action("showPagePreview", [weak] {
        if (const auto self = weak.lock()) self->showPagePreview();
    });
    actions.add_action("runPageLayout", [weak] {
        if (const auto self = weak.lock()) self->runPageLayout();
    });
    actions.add_action_with_parameter("exportPandoc", Glib::VARIANT_TYPE_STRING, [weak](const Glib::VariantBase& target) {
        const auto self = weak.lock();
        if (!self || !target.is_of_type(Glib::VARIANT_TYPE_STRING)) return;
        const auto text = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(target).get();
        char* end = nullptr;
        const auto row = std::strtoul(text.c_str(), &end, 10);
        // The whole text must be a number: "12" gives row 12, while "" and "3x" are refused.
        // strtoul turns "-1" into its largest value, which the range test then catches.
        if (text.empty() || *end || row >= Pandoc::exports.size()) return;
        self->exportPandoc(row);
    });
    // The target is the profile's position in the stored list, which the menu reads afresh.
    actions.add_action_with_parameter("exportProfile", Glib::VARIANT_TYPE_STRING, [weak](const Glib::VariantBase& target) {
        const auto self = weak.lock();
        if (!self || !target.is_of_type(Glib::VARIANT_TYPE_STRING)) return;
        const auto text = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(target).get();
        char* end = nullptr;
        const auto position = std::strtoul(text.c_str(), &end, 10);
        // The upper bound is not known until the profiles are read, so exportProfile tests it. A
        // leading minus is refused here because strtoul would accept it and wrap around.
        if (text.empty() || *end || text[0] == '-') return;
        self->exportProfile(position);
    });
    actions.add_action("exportAgain", [weak] {
        if (const auto self = weak.lock()) self->exportAgain();
    });
}

// Applies the rule table and then exportAgain by itself. Before install there is no map yet and
// nothing to do.
void ExportFeature::validate(const CommandFacts& facts) {
    if (!actions_) return;
    applyRules(*actions_, kExportRules, facts);
    if (const auto again = std::dynamic_pointer_cast<Gio::SimpleAction>(actions_->lookup_action("exportAgain")))
        again->set_enabled(facts.attached && againEnabled());
}

std::span<const ActionRule> ExportFeature::rules() { return kExportRules; }

// The last export counts only for the document it was made from. When the window shows another
// document, the recorded id no longer matches and the command is off.
bool ExportFeature::againEnabled() const {
    const auto document = context().document();
    return last_ && document && last_->doc == document->docId();
}

// The name offered for the file, without extension. A document without a file takes the name
// suggested by its head if there is one; otherwise the display name is used.
std::string ExportFeature::exportName() const {
    const auto document = context().document();
    if (!document) return Localization::title("Untitled");
    if (!document->filePath())
        if (const auto name = MarkdownDocument::suggestedName(ExportFiles::documentHead(*document))) return *name;
    // The stem drops only the last extension: "report.v2.md" gives "report.v2".
    return fs::path(document->displayName()).stem().string();
}

// The front matter's title wins unless it is empty; an empty or missing one falls back to the
// export name.
std::string ExportFeature::exportTitle() const {
    if (const auto document = context().document()) {
        const auto values = TovraCore::frontMatterValues(ExportFiles::documentHead(*document));
        if (const auto title = values.find("title"); title != values.end() && !title->second.empty())
            return title->second;
    }
    return exportName();
}

// Finds the destination and hands over to exportTo. A file given by the caller comes first, then a
// target that the rules in ExportDestination derive from the settings and the last export, and
// last the panel.
void ExportFeature::askAndExport(ExportFormat format, std::optional<fs::path> to, std::optional<ExportProfile> profile) {
    if (!context().facts().attached() || !context().gtkWindow()) return;
    if (to) return exportTo(format, *to, std::move(profile));
    const auto document = context().document();
    DestinationQuery query{
        .format = format,
        .source = document ? document->filePath() : std::nullopt,
        .name = exportName(),
        .profile = profile,
        .defaultDestination = settingText(services_->defaults.get(keys::exportDestination)),
        .docId = document ? std::optional(document->docId()) : std::nullopt,
        .last = last_,
    };
    // With an automatic target the export starts at once, without the PDF options and the panel.
    if (const auto target = ExportDestination::automaticTarget(query)) return exportTo(format, *target, std::move(profile));
    showPanel(format, std::move(profile));
}

// For a PDF this runs twice: the first pass asks for the options and returns, and an accepted
// answer calls it again to open the chooser. Other formats go straight to the chooser.
void ExportFeature::showPanel(ExportFormat format, std::optional<ExportProfile> profile) {
    // The chooser holds no widgets of ours: a PDF's options are asked for first.
    if (format.kind == Kind::pdf && !optionsAsked_) {
        auto go = [weak = weakFrom(this), format, profile](bool accepted) {
            const auto self = weak.lock();
            if (!self || !accepted) return;
            // Raised only for the nested call, which then passes the options question. It is
            // lowered right after, so the next PDF export asks again.
            self->optionsAsked_ = true;
            self->showPanel(format, profile);
            self->optionsAsked_ = false;
        };
        // A hook in the services can stand in for the dialog; it gets the same callback and so
        // must answer it the same way.
        if (services_->pdfOptions) return services_->pdfOptions(context(), std::move(go));
        return showPdfOptions(std::move(go));
    }
    const auto document = context().document();
    // The proposed name carries the extension if the format has one: "notes" with pdf becomes
    // "notes.pdf".
    ExportPanel panel{format, exportName() + (format.ext().empty() ? "" : "." + format.ext()), std::nullopt};
    if (document && document->filePath()) panel.folder = document->filePath()->parent_path();
    const auto weak = weakFrom(this);
    // Called when the chooser answers; no file means it was cancelled. The document is looked up
    // again because it may have been saved or replaced in the meantime.
    auto chosen = [weak, format, profile](std::optional<fs::path> file) {
        const auto self = weak.lock();
        if (!self || !file) return;
        const auto target = withExtension(*file, format);
        const auto document = self->context().document();
        const auto source = document ? document->filePath() : std::nullopt;
        // The comparison uses the name after the extension was added, since that addition alone
        // can turn a harmless name into the document's own.
        if (source && ExportDestination::sameFile(target, *source)) {
            // The panel's own replace question would let an export overwrite its document.
            self->context().presentError(Localization::title("An export can’t replace its own document."),
                                         Localization::title("Choose another name or folder."),
                                         [weak, format, profile] {
                                             if (const auto self = weak.lock()) self->showPanel(format, profile);
                                         });
            return;
        }
        // The chooser asked about the name as typed; the one with the extension may be taken.
        std::error_code error;
        // symlink_status does not follow a link, so a link whose target is missing still counts as
        // a taken name. The error code keeps a failed lookup from throwing; the name then counts
        // as free.
        if (target != *file && fs::exists(fs::symlink_status(target, error)))
            return self->askToReplace(format, target, profile);
        self->exportTo(format, target, profile);
    };
    // The hook gets the same callback as the real chooser, so the checks above hold for both.
    if (services_->choose) return services_->choose(context(), panel, std::move(chosen));
    const auto type = format.type();
    SaveChooserOptions options;
    options.title = Localization::title("Export");
    options.accept = Localization::title("Export");
    options.cancel = Localization::title("Cancel");
    options.parent = context().gtkWindow();
    options.name = panel.name;
    options.folder = panel.folder;
    options.filterName = type.name.empty() ? std::string() : Localization::title(type.name.c_str());
    options.filterMimeTypes = type.mimeType.empty() ? std::vector<std::string>{} : std::vector{type.mimeType};
    options.filterSuffixes = type.suffixes;
    chooseSaveLocation(options, std::move(chosen));
}

// Asks about a name the chooser never saw. Replace goes on with the export, and Cancel opens the
// chooser again with the same format and profile.
void ExportFeature::askToReplace(ExportFormat format, const fs::path& target, std::optional<ExportProfile> profile) {
    auto* window = context().gtkWindow();
    if (!window) return;
    AlertOptions options;
    options.message = Localization::format("“%@” already exists. Do you want to replace it?", {target.filename().string()});
    options.detail = Localization::format("A file with the same name already exists in “%@”. Replacing it will overwrite its current contents.",
                                          {target.parent_path().filename().string()});
    options.buttons = {{Localization::title("Cancel"), Gtk::ResponseType::CANCEL},
                       {Localization::title("Replace"), Gtk::ResponseType::ACCEPT, true}};
    // The default answer is the one that keeps the existing file.
    options.defaultResponse = Gtk::ResponseType::CANCEL;
    options.parent = window;
    options.closesWithParent = true;
    showAlert(options, [weak = weakFrom(this), format, target, profile](int response) {
        const auto self = weak.lock();
        if (!self) return;
        // Cancel goes back to the chooser, as its own question does.
        if (response == Gtk::ResponseType::ACCEPT) return self->exportTo(format, target, profile);
        // Any other response, such as one that comes from closing the alert, ends the export
        // without a new chooser.
        if (response != Gtk::ResponseType::CANCEL) return;
        // The PDF options were answered already.
        self->optionsAsked_ = true;
        self->showPanel(format, profile);
        self->optionsAsked_ = false;
    });
}

// The common end of all destination choices: it records the export, runs it, and then shows the
// error or does what the settings ask for after an export.
void ExportFeature::exportTo(ExportFormat format, const fs::path& file, std::optional<ExportProfile> profile) {
    // Recorded before the export runs: Export Again repeats a failed export too.
    if (const auto document = context().document()) {
        last_ = LastExport{document->docId(), format, file, profile};
        // The record has just changed what againEnabled() answers, so the actions are checked
        // again now and not at the next change of the window.
        context().facts().validateActions();
    }
    const auto weak = weakFrom(this);
    const auto services = services_;
    // The callback holds the services strongly and the feature weakly: opening or revealing the
    // file works without the window, while an error needs one to be shown in.
    exportDocument(format, file, profile, [weak, services, file](std::optional<AppError> error) {
        if (error) {
            const auto self = weak.lock();
            if (self && self->context().gtkWindow()) self->context().presentError(error->message, error->suggestion);
            return;
        }
        // The user's choice of what follows does not need the window any more.
        const auto after = services->defaults.get(keys::afterExport);
        // Both hooks are optional, and a setting that is neither of the two leaves the file alone.
        if (after == AfterExport::open && services->open) services->open(file);
        if (after == AfterExport::reveal && services->reveal) services->reveal(file);
    });
}

// The form without issues passes an empty function, which rendered reads as no page check wanted.
void ExportFeature::exportDocument(ExportFormat format, const fs::path& file, const std::optional<ExportProfile>& profile,
                                   Done done) {
    exportDocument(format, file, profile, Issues{}, std::move(done));
}

// Pandoc works from the document's text and leaves early. For the other formats the page is asked
// to render HTML according to the payload, and rendered takes the reply from there. If the feature
// is gone when the reply comes, the export ends without calling done.
void ExportFeature::exportDocument(ExportFormat format, const fs::path& file, const std::optional<ExportProfile>& profile,
                                   Issues issues, Done done) {
    if (format.kind == Kind::pandoc) {
        // A profile's extra arguments matter only to pandoc; from a profile the other formats take
        // the theme and, for HTML, the head and body texts.
        auto extra = profile ? ExportProfiles::arguments(ExportProfiles::value(*profile, "pandocArgs"))
                             : std::vector<std::string>{};
        return exportWithPandoc(format.row, file, std::move(extra), std::move(done));
    }
    const auto& defaults = services_->defaults;
    // A PDF is rendered for paper, as printing is.
    json payload = format.kind == Kind::pdf ? printPayload()
                                            : json{{"title", exportTitle()},
                                                   {"print", false},
                                                   {"outline", false},
                                                   {"breakTopHeadings", defaults.get(keys::printBreakTopHeadings)}};
    // Asked for with each PDF, even if nobody takes issues; rendered decides whether the answer is
    // used.
    payload["check"] = format.kind == Kind::pdf;
    // The page check's probe covers what a page prints.
    if (format.kind == Kind::pdf) {
        const auto info = printInfo();
        // The counterpart of the page width that printPayload already put in, worked out from the
        // same paper, scale and margins.
        payload["pageHeight"] = PrintOptions::pageHeight(info.height(), info.scale, defaults.get(keys::printMargins));
    }
    // RTFD is not among the plain formats, although it shares its later writing step with RTF.
    payload["plain"] = format.kind == Kind::plainHTML || format.kind == Kind::docx || format.kind == Kind::rtf;
    // The sidebar needs both the full HTML format and the setting; plain HTML gets none whatever
    // the setting says.
    payload["sidebar"] = format.kind == Kind::html && defaults.get(keys::htmlOutline);
    // Wiki links lead to the exports of their notes, which a picture cannot hold.
    if (format.kind != Kind::png) payload["links"] = format.ext();
    // An empty theme counts as none: the key is left out of the payload.
    if (profile)
        if (const auto theme = profile->find("theme"); theme != profile->end() && !theme->second.empty())
            payload["theme"] = theme->second;
    context().call(PageKind::exportRender, std::move(payload),
                   [weak = weakFrom(this), format, file, profile, issues = std::move(issues),
                    done = std::move(done)](BridgeResult result) {
                       const auto self = weak.lock();
                       if (!self) return;
                       if (!result.ok()) return done(fromBridge(result.error()));
                       self->rendered(format, file, profile, result.value(), issues, done);
                   });
}

// Checks the page's reply, takes the local images into the HTML and passes it to the writer of the
// format. The images come first, so each writer starts from the same HTML.
void ExportFeature::rendered(ExportFormat format, const fs::path& file, const std::optional<ExportProfile>& profile,
                             const json& reply, Issues issues, Done done) {
    const auto html = reply.is_object() ? reply.find("html") : reply.end();
    if (!reply.is_object() || html == reply.end() || !html->is_string()) return done(ExportFiles::notRendered());
    const auto document = context().document();
    // Without a document there are no folders to resolve image paths from, but the export goes on
    // with the HTML it has.
    const auto folders = document ? ImageInlining::foldersOf(document->filePath(), ExportFiles::documentHead(*document)) : ImageInlining::Folders{};
    auto inlined = ImageInlining::inlineLocalImages(html->get_ref<const std::string&>(), folders,
                                                    services_->maxLocalImageBytes);
    if (format.kind == Kind::pdf) {
        const auto headings = reply.find("headings");
        const auto fit = reply.find("fit");
        // Only a caller that takes issues has the pages checked.
        const auto check = issues ? reply.find("check") : reply.end();
        // Optional parts of the wrong type are treated as absent: headings become an empty array,
        // and fit and check become empty optionals. A PDF is still written without them.
        return writePDF(std::move(inlined), headings != reply.end() && headings->is_array() ? *headings : json::array(),
                        fit != reply.end() && fit->is_string() ? std::optional(fit->get<std::string>()) : std::nullopt,
                        file, std::move(done),
                        check != reply.end() && check->is_string() ? std::optional(check->get<std::string>()) : std::nullopt,
                        std::move(issues));
    }
    if (format.kind == Kind::png) return writeImage(std::move(inlined), file, std::move(done));
    if (format.kind == Kind::html || format.kind == Kind::plainHTML) {
        // A profile, even an empty one, replaces the settings' texts.
        const auto& defaults = services_->defaults;
        // Only to be called with a profile present, as it reads through the optional. A key
        // missing from the profile gives an empty text and does not fall back to the settings.
        const auto value = [&](const char* key) {
            const auto found = profile->find(key);
            return found == profile->end() ? std::string() : found->second;
        };
        const auto headText = profile ? value("head") : defaults.get(keys::htmlHead);
        const auto bodyText = profile ? value("body") : defaults.get(keys::htmlBody);
        // What write returns goes straight to done, where an empty optional means the file was
        // written.
        return done(ExportFiles::write(file, ExportFiles::withHeadAndBody(std::move(inlined), headText, bodyText)));
    }
    // Word, RTF and RTFD remain here; pandoc never reaches this method, and the others returned
    // above.
    writeByEditor(format, std::move(inlined), file, std::move(done));
}

// Works in two waits: web images are first fetched into the HTML, then the page converts that HTML
// and sends back the file's contents, which are written here.
void ExportFeature::writeByEditor(ExportFormat format, std::string html, const fs::path& file, Done done) {
    const auto fetch = services_->fetch ? services_->fetch : ImageInlining::Fetch([](std::string, std::function<void(FetchedImage)> got) {
        FetchedImage none;
        none.error = AppError{};
        got(std::move(none));
    });
    ImageInlining::inlineWebImages(
        std::move(html), fetch, services_->scheduler,
        [weak = weakFrom(this), format, file, done = std::move(done)](std::string html) {
            const auto self = weak.lock();
            if (!self) return;
            // RTF and RTFD share one call to the page; the rtfd flag in the payload tells them
            // apart.
            const auto kind = format.kind == Kind::docx ? PageKind::exportDocx : PageKind::exportRtf;
            json payload{{"html", std::move(html)}, {"paper", paperOf(self->printInfo())}, {"rtfd", format.kind == Kind::rtfd}};
            self->context().call(kind, std::move(payload), [weak, format, file, done](BridgeResult result) {
                // The conversion is a second wait in which the window may close, so the feature is
                // tested again before anything is written.
                if (!weak.lock()) return;
                if (!result.ok()) return done(fromBridge(result.error()));
                const auto& reply = result.value();
                // RTFD is a package of several entries and not one block of data, so it is read
                // from the reply and written differently.
                if (format.kind == Kind::rtfd) {
                    const auto entries = ExportFiles::packageEntries(reply);
                    if (!entries) return done(ExportFiles::notWritten());
                    return done(ExportFiles::writePackage(file, *entries));
                }
                const auto data = reply.is_object() ? reply.find("data") : reply.end();
                // A reply without a data string and data that is not valid Base64 end in the same
                // error, and in both cases the file is not touched.
                if (!reply.is_object() || data == reply.end() || !data->is_string()) return done(ExportFiles::notWritten());
                const auto bytes = decodeBase64(data->get_ref<const std::string&>());
                if (!bytes) return done(ExportFiles::notWritten());
                done(ExportFiles::write(file, *bytes));
            });
        },
        services_->webDeadline);
}

// Looks for pandoc before any destination is asked for, so a user without it learns that first.
void ExportFeature::exportPandoc(std::size_t row) {
    if (!context().facts().attached() || !context().gtkWindow()) return;
    const auto exe = services_->pandoc->path();
    if (!exe) return Pandoc::missing(context().gtkWindow());
    // What it knows is learnt while the user chooses where the export goes.
    services_->pandoc->probe(*exe);
    askAndExport(ExportFormat{Kind::pandoc, row});
}

// The list is read anew for each call, so a position from an older menu may be out of range; it is
// then ignored. An unknown format is ignored too.
void ExportFeature::exportProfile(std::size_t position) {
    if (!context().facts().attached() || !context().gtkWindow()) return;
    const auto profiles = ExportProfiles::read(services_->defaults);
    if (position >= profiles.size()) return;
    const auto& profile = profiles[position];
    const auto format = ExportProfiles::format(ExportProfiles::value(profile, "format"));
    if (!format) return;
    // A profile can also name a pandoc format, which then needs the same preparation as
    // exportPandoc.
    if (format->kind == Kind::pandoc) {
        const auto exe = services_->pandoc->path();
        if (!exe) return Pandoc::missing(context().gtkWindow());
        services_->pandoc->probe(*exe);
    }
    askAndExport(*format, std::nullopt, profile);
}

// Collects everything pandoc needs into a Job on the calling thread, because the document and
// settings are not to be read from the worker. The worker gets only the job, the program's path,
// the finder, the queue and done.
void ExportFeature::exportWithPandoc(std::size_t row, const fs::path& file, std::vector<std::string> extra, Done done) {
    const auto document = context().document();
    if (!document) return done(AppError{"document", 0, DocumentError::missing().message(), {}, {}});
    // Looked up again, since this can be reached without exportPandoc and the program may have
    // gone since it was first found.
    const auto exe = services_->pandoc->path();
    if (!exe) return done(PandocExport::missingError());
    const auto& defaults = services_->defaults;
    PandocExport::Job job;
    job.row = row;
    job.target = file;
    if (const auto path = document->filePath()) job.folder = path->parent_path();
    job.settings = Pandoc::readerSettings(defaults);
    const auto& mirror = document->mirror();
    // A document without a mirror is exported as empty text. The rewriting follows the reader
    // settings, so these must be read first.
    job.text = PandocExport::rewritten(mirror ? mirror->text() : std::string(), job.settings.obsidian);
    job.highlight = defaults.get(keys::highlight);
    // The title is passed along only if the front matter has no title key at all. An empty title
    // counts as present here, while exportTitle treats it as missing.
    if (!TovraCore::frontMatterValues(ExportFiles::documentHead(*document)).count("title")) job.title = exportTitle();
    job.extra = std::move(extra);
    // The thread is detached so that the window stays usable while pandoc runs. It holds the
    // finder by shared pointer but the main queue by reference, so the queue must outlive it.
    std::thread([job = std::move(job), exe = *exe, finder = services_->pandoc, &main = context().services().mainQueue,
                 done = std::move(done)]() mutable {
        auto error = PandocExport::run(job, exe, *finder->capabilities(exe), scratchPath());
        // The result goes back through the main queue because done may show an alert, and GTK may
        // be used only from the main thread.
        main.post([error = std::move(error), done = std::move(done)] { done(error); });
    }).detach();
}

void ExportFeature::exportAgain() {
    if (!againEnabled()) return;
    // A copy, because exportTo assigns last_ anew while this export is being started.
    const auto last = *last_;
    // The recorded file is passed as the destination, so neither the panel nor the PDF options
    // come up again.
    askAndExport(last.format, last.url, last.profile);
}

}  // namespace tovra
