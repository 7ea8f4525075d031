// ExportSettingsPane.cpp
#include "export/ExportSettingsPane.hpp"

#include <gtkmm.h>

#include "shell/Localization.hpp"
#include "ui/AccessibleLabel.hpp"
#include "ui/GroupedForm.hpp"
#include "ui/PrefControls.hpp"

namespace tovra {

namespace {

// Builds two settings pages from static tables of sections and rows. In the first, the form hands
// some rows back through a callback, which builds a text field that grows with its text and
// registers it under the row's key, where field() finds it again. The second leaves its rows to
// views supplied by hooks, and the constructor takes only the section titles and footers from its
// table. Both panes hold what the hooks return in members, so those objects live as long as the
// pane.
constexpr const char* kFrameName = "tovra-html-field";

// The height of `lines` lines of `view`'s text with its margins.
int linesHeight(Gtk::TextView& view, int lines) {
    // One sample letter is enough, as only the layout's height is used. With a line of 17 pixels
    // and margins of 4 and 4, one line gives 25 and four lines give 76.
    auto layout = view.create_pango_layout("X");
    int width = 0, height = 0;
    layout->get_pixel_size(width, height);
    return height * lines + view.get_top_margin() + view.get_bottom_margin();
}

}  // namespace

const PaneTable& ExportSettingsPane::table() {
    using C = PaneControl;
    // The first string of a row repeats the header of its section above. The fallback of each
    // picker is the value of one of its own choices, such as "ask" or false, so the two must
    // change together.
    static const PaneTable table{
        {{"Content"}, {"Saving"}, {"HTML", "Included unchanged in HTML exports."}},
        {
            {"Content", "Single line breaks", C::picker, "keepLineBreaks",
             {{"Join lines", false}, {"Start new lines", true}}, false},
            {"Content", "Curly quotes and dashes", C::toggle, "smartPunctuation", {}, false,
             "Curly quotes, dashes and ellipses affect exports only."},
            {"Saving", "Save exported files", C::picker, "exportDestination",
             {{"Ask where", "ask"}, {"Beside the document", "beside"}}, "ask",
             "Existing exports are replaced. Untitled documents ask where to save."},
            {"Saving", "After exporting", C::picker, "afterExport",
             {{"Do nothing", "nothing"}, {"Open the file", "open"}, {"Show it in the File Manager", "reveal"}},
             "nothing"},
            {"HTML", "Outline beside the page", C::toggle, "htmlOutline", {}, false,
             "A list of headings beside the text, in wide windows."},
            {"HTML", "Add to <head>", C::custom, "htmlHead", {}, "", nullptr, {},
             "<link rel=\"stylesheet\" href=\"…\">"},
            {"HTML", "Add to <body>", C::custom, "htmlBody", {}, "", nullptr, {}, "<script src=\"…\"></script>"},
        }};
    return table;
}

// The callback reads defaults_, which is declared before form_ and so is already set while the
// form is being built.
ExportSettingsPane::ExportSettingsPane(Defaults& defaults, int width, Hooks hooks)
    : defaults_(defaults),
      form_(defaults, width, table(), [this](const PaneRow& row, FormSection& section) { addField(row, section); }) {
    // The hook and its result may each be empty; nothing is appended then. Appending after the
    // form is built is what puts the profiles last.
    if (hooks.profiles) profiles_ = hooks.profiles();
    if (profiles_) form_.form().widget().append(profiles_->widget());
}

// The form's widgets go with the window, before the section that binds them.
ExportSettingsPane::~ExportSettingsPane() = default;

Gtk::Widget& ExportSettingsPane::widget() { return form_.widget(); }

// Works from the inside out: the text view goes into a scrolled frame, the frame and its prompt
// into an overlay, the title and the overlay into a column that the section takes. The row's
// fallback must be a string, as it is read as one.
void ExportSettingsPane::addField(const PaneRow& row, FormSection& section) {
    auto& view = PrefControls::makeTextView(defaults_, row.key, row.fallback.get<std::string>());
    view.set_monospace(true);
    view.set_top_margin(4);
    view.set_bottom_margin(4);
    view.set_left_margin(6);
    view.set_right_margin(6);
    // The visible title further down is a separate widget that nothing links to the view, so the
    // view gets the same words as its accessible name.
    setAccessibleLabel(view, Localization::title(row.label));

    // One line high at first, growing with the text up to four lines, then scrolling.
    auto* frame = Gtk::make_managed<Gtk::ScrolledWindow>();
    frame->set_name(kFrameName);
    // A scroll bar only once the text overflows: it would hold a short field taller than its text.
    frame->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::EXTERNAL);
    const auto adjustment = frame->get_vadjustment();
    // The handler holds the adjustment as a plain pointer: a counted reference inside a handler of
    // its own signal would keep the adjustment alive for good.
    adjustment->signal_changed().connect([frame, adjustment = adjustment.get()] {
        // The upper value is the height of all the text, the page size the part in view. Half a
        // pixel absorbs rounding: with 76 in view, 76.4 is no overflow and 93 is.
        const bool overflows = adjustment->get_upper() > adjustment->get_page_size() + 0.5;
        frame->set_policy(Gtk::PolicyType::NEVER, overflows ? Gtk::PolicyType::AUTOMATIC : Gtk::PolicyType::EXTERNAL);
    });
    // Lets the frame ask for the height of its text, held between the two limits set below.
    // Without it the field would not grow while someone types.
    frame->set_propagate_natural_height(true);
    frame->set_has_frame(true);
    frame->set_child(view);
    const auto cap = [frame, &view] {
        // GTK refuses a minimum above the current maximum. On the first call no maximum is set
        // yet, hence the minimum goes first.
        frame->set_min_content_height(linesHeight(view, 1));
        frame->set_max_content_height(linesHeight(view, kFieldLines));
    };
    cap();
    // The monospaced font is known for sure once the view has its style.
    view.signal_realize().connect(cap);

    // A text view has no prompt of its own: a dimmed label over it while it is empty.
    auto* prompt = Gtk::make_managed<Gtk::Label>(row.placeholder);
    // The prompts are HTML samples whose angle brackets must appear as plain characters.
    prompt->set_use_markup(false);
    prompt->add_css_class("dim-label");
    prompt->add_css_class("monospace");
    // Clicks go through the prompt to the text view below it, so pressing on the hint still places
    // the cursor.
    prompt->set_can_target(false);
    prompt->set_halign(Gtk::Align::START);
    prompt->set_valign(Gtk::Align::START);
    // The start and top margins are each one more than the view's own, 7 to 6 and 5 to 4, to put
    // the prompt about where typed text begins. Change them together.
    prompt->set_margin_start(7);
    prompt->set_margin_top(5);
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    overlay->set_child(*frame);
    overlay->add_overlay(*prompt);
    overlay->set_hexpand(true);
    // Counts characters, so a lone space or line break already hides the prompt.
    const auto showPrompt = [prompt, &view] { prompt->set_visible(view.get_buffer()->get_char_count() == 0); };
    view.get_buffer()->signal_changed().connect(showPrompt);
    // The signal reports later edits only; this call settles the prompt for the text the view
    // starts with.
    showPrompt();

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    auto* label = Gtk::make_managed<Gtk::Label>(Localization::title(row.label));
    label->set_xalign(0);
    label->set_use_markup(false);
    column->append(*label);
    column->append(*overlay);
    auto& box = section.addWidget(*column);
    // Registers the view and not the column around it, because field() casts the control of this
    // key to a text view.
    form_.add(row.key, view, box);
}

// The key must be that of a text field, "htmlHead" or "htmlBody", since the result of the cast is
// dereferenced unchecked.
Gtk::TextView& ExportSettingsPane::field(const std::string& key) const {
    return *dynamic_cast<Gtk::TextView*>(form_.control(key));
}

// Works because the view is the frame's direct child: a scrolled window puts a viewport in between
// only for widgets that cannot scroll themselves, and a text view can.
Gtk::ScrolledWindow& ExportSettingsPane::fieldFrame(const std::string& key) const {
    return *dynamic_cast<Gtk::ScrolledWindow*>(field(key).get_parent());
}

const PaneTable& PdfSettingsPane::table() {
    using C = PaneControl;
    // The constructor takes the sections by position, the first for the print options and the
    // second for the header and footer, so their order matters.
    static const PaneTable table{
        {{"PDF and Print", "Paper size and orientation: File ▸ Page Setup…", "PDFs and printouts use light colors."},
         {"PDF Header and Footer", "Front matter can override the header and footer."}},
        {
            {"PDF and Print", "Margins", C::custom, "printMargins",
             {{"Narrow", "narrow"}, {"Normal", "normal"}, {"Wide", "wide"}}, "normal"},
            {"PDF and Print", "Start each top-level heading on a new page", C::custom, "printBreakTopHeadings", {},
             false},
            {"PDF Header and Footer", "Header", C::custom, "printHeader", {}, ""},
            {"PDF Header and Footer", "Footer", C::custom, "printFooter", {}, ""},
        }};
    return table;
}

PdfSettingsPane::PdfSettingsPane(int width, Hooks hooks) : form_(std::make_unique<GroupedForm>(width)) {
    const auto& sections = table().sections;
    const auto frame = [this](const Frame& view, const PaneSectionText& text) -> std::shared_ptr<void> {
        // The count taken before the view runs is the index of the first section it adds. The
        // header goes there and the footer to the last section: if a view added sections 0 and 1,
        // the header would sit on 0 and the footer on 1.
        const auto before = form_->sectionCount();
        std::shared_ptr<void> kept = view ? view(*form_) : nullptr;
        // The view's rows make one section; without the view, the section is its titles alone.
        if (form_->sectionCount() == before) {
            // Titles alone: no empty group between them.
            auto& section = form_->addSection();
            for (auto* child = section.widget().get_first_child(); child; child = child->get_next_sibling())
                if (child->has_css_class("tovra-form-group")) child->set_visible(false);
        }
        form_->section(before).setHeader(Localization::title(text.header));
        form_->section(form_->sectionCount() - 1)
            .setFooter(Localization::title(text.footer), text.footerHelp ? Localization::title(text.footerHelp) : "");
        return kept;
    };
    // The order of these two calls is the order on the page, as each adds its sections after those
    // already there.
    options_ = frame(hooks.printOptions, sections[0]);
    headerFooter_ = frame(hooks.headerFooter, sections[1]);
}

// Members go in reverse order of declaration, so both kept objects are released while form_ still
// exists.
PdfSettingsPane::~PdfSettingsPane() = default;

Gtk::Widget& PdfSettingsPane::widget() { return form_->widget(); }

}  // namespace tovra
