// CompareFeature.cpp - the actions and the chooser; the comparison itself is Comparison's.
#include "compare/CompareFeature.hpp"

#include <gtkmm.h>

#include "compare/ComparePage.hpp"
#include "compare/Comparison.hpp"
#include "compare/Comparisons.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/CommandRules.hpp"
#include "editor/EditorServices.hpp"
#include "editor/WindowContext.hpp"
#include "shell/Localization.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

// A comparison replaces the text: not in a read-only note, nor while a conflict is decided.
bool comparable(const CommandFacts& f) { return f.hasDocument && !f.readOnly && !f.conflictReview; }

// Both actions share one condition. The names must match those added in install, since the rules
// find the actions by name.
constexpr ActionRule kCompareRules[] = {{"compareWithFile", comparable}, {"compareWithVersion", comparable}};

// The window's page and alerts; the context outlives the feature that owns this.
class WindowComparePage final : public ComparePage {
public:
    explicit WindowComparePage(WindowContext& context) : context_(context) {}
    // The document is asked of the context on each call and not stored, so a comparison sees the
    // one the window has at that moment.
    std::shared_ptr<MarkdownDocument> document() const override { return context_.document(); }
    void call(ToPageKind kind, nlohmann::json payload, BridgeCaller::Completion done) override {
        context_.call(kind, std::move(payload), std::move(done));
    }
    void refuse(const std::string& message, const std::string& info) override { context_.presentError(message, info); }

private:
    WindowContext& context_;
};

// The string in an action's parameter, or an empty one when there is no parameter or it has
// another type. Both checks come before the cast, which throws on a type that does not fit; the
// caller takes empty as no version chosen.
std::string stringOf(const Glib::VariantBase& parameter) {
    if (!parameter.gobj() || !parameter.is_of_type(Glib::VARIANT_TYPE_STRING)) return {};
    return Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
}

}  // namespace

CompareFeature::CompareFeature(WindowContext& context, std::shared_ptr<Comparisons> shared)
    : WindowFeature(context),
      comparison_(std::make_shared<Comparison>(std::move(shared), std::make_unique<WindowComparePage>(context))) {}

CompareFeature::~CompareFeature() = default;

// The services are checked before anything is built, so a Comparison made here does not start with
// null comparisons.
std::shared_ptr<WindowFeature> makeCompare(WindowContext& context) {
    auto shared = context.services().comparisons;
    if (!shared) return nullptr;
    return std::make_shared<CompareFeature>(context, std::move(shared));
}

// The group is kept for validate, which does nothing until this has run. The handlers hold the
// feature weakly: an action activated after the feature is gone finds no object and does nothing.
void CompareFeature::install(WindowKinds&, Gio::ActionMap& actions) {
    actions_ = &actions;
    actions.add_action("compareWithFile", [weak = weakFrom(this)] {
        if (const auto self = weak.lock()) self->compareWithFile();
    });
    actions.add_action_with_parameter("compareWithVersion", Glib::VARIANT_TYPE_STRING,
                                      [weak = weakFrom(this)](const Glib::VariantBase& parameter) {
                                          const auto self = weak.lock();
                                          const auto id = stringOf(parameter);
                                          if (self && !id.empty()) self->comparison_->compareWithVersion(id);
                                      });
}

void CompareFeature::validate(const CommandFacts& facts) {
    if (actions_) applyRules(*actions_, kCompareRules, facts);
}

std::span<const ActionRule> CompareFeature::rules() { return kCompareRules; }

// This supplies the fact that `comparable` reads, so both actions go off while a conflict is shown
// or decided. Without a document the fact is false, and the rule then fails on hasDocument
// instead.
void CompareFeature::addFacts(CommandFacts& facts) const {
    const auto document = context().document();
    facts.conflictReview = document && (document->reviewing() || document->conflictInProgress());
}

void CompareFeature::compareWithFile() {
    auto* window = context().gtkWindow();
    if (!window) return;
    auto chooser = Gtk::FileChooserNative::create(Localization::title("Compare With"), *window,
                                                  Gtk::FileChooser::Action::OPEN, Localization::title("Compare"));
    chooser->set_modal(true);
    auto text = Gtk::FileFilter::create();
    text->set_name(Localization::title("Text Files"));
    text->add_mime_type("text/plain");
    // A file passes the filter when one of its rules matches, so these suffixes admit Markdown
    // files even where the system does not report them as plain text.
    for (const char* suffix : {"md", "markdown", "mdown", "mkd"}) text->add_suffix(suffix);
    chooser->add_filter(text);
    chooser->set_filter(text);
    // The document's folder, while it is still there.
    const auto document = context().document();
    std::error_code error;
    // With the error code, a folder that cannot be examined counts as missing instead of throwing,
    // and the chooser opens wherever it would by default. A document without a path is handled the
    // same way.
    if (document && document->filePath() && fs::is_directory(document->filePath()->parent_path(), error))
        chooser->set_current_folder(Gio::File::create_for_path(document->filePath()->parent_path().string()));

    // The chooser keeps itself until it answers.
    auto held = std::make_shared<Glib::RefPtr<Gtk::FileChooserNative>>(chooser);
    // The handler owns the holder and the holder owns the chooser, a cycle that keeps the chooser
    // alive after this method returns. The first response empties the holder, which breaks the
    // cycle, and a further response finds it null and stops. The comparison is held only weakly,
    // so an answer that comes after the feature is gone closes the chooser and compares nothing.
    chooser->signal_response().connect([held, weak = std::weak_ptr(comparison_)](int response) {
        const auto chooser = std::exchange(*held, nullptr);
        if (!chooser) return;
        chooser->hide();
        const auto comparison = weak.lock();
        const auto file = response == int(Gtk::ResponseType::ACCEPT) ? chooser->get_file() : nullptr;
        // The path is empty for a file without a local one, such as some network locations, and
        // such a choice is dropped.
        if (comparison && file && !file->get_path().empty()) comparison->compare(fs::path(file->get_path()));
    });
    chooser->show();
}

}  // namespace tovra
