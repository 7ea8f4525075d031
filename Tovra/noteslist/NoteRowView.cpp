// NoteRowView.cpp - the row widget of the notes column: a GtkWidget subclass with a fixed height
// that draws its texts from layouts of its own, made once and laid out again only when a text or
// the width changes.
#include "noteslist/NoteRowView.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "noteslist/NotesListStyle.hpp"

namespace {

// What a row shows, in reading order.
enum Part { header, title, date, body, folder, partCount };

// The measures of the rows, as the style sheet gave them to the labels the rows once were.
constexpr int kHeaderStart = 4;
// Counted up from the bottom edge: a header's text hangs at the foot of its row, while a note's
// texts run down from kNoteTop.
constexpr int kHeaderBottom = 12;
constexpr int kNoteTop = 8;
constexpr int kNoteStart = 19;
constexpr int kNoteEnd = 4;
constexpr int kLineSpacing = 3;
constexpr int kDateGap = 6;
constexpr int kFolderIcon = 10;
constexpr int kFolderIconGap = 4;
constexpr double kHeaderPoints = 15;
constexpr double kSmallPoints = 9;
// Both alphas are factors on the alpha of the row's own text color, so dimmed text and the
// separator follow the theme.
constexpr double kDimAlpha = 0.7;
constexpr double kSeparatorAlpha = 0.15;

// What one row keeps between draws. Texts and layouts are indexed by Part; a layout or the icon is
// null until a draw first needs it, and the destructor releases those that were made.
struct RowState {
    bool isHeader = false;
    bool separator = false;
    int height = 0;
    std::array<std::string, partCount> texts;
    std::array<PangoLayout*, partCount> layouts{};
    GtkIconPaintable* icon = nullptr;

    ~RowState() {
        for (auto* layout : layouts)
            if (layout) g_object_unref(layout);
        if (icon) g_object_unref(icon);
    }
};

}  // namespace

// GObject allocates this struct without running C++ constructors, so the strings and arrays live
// behind a pointer that init creates and finalize deletes.
struct TovraNoteRow {
    GtkWidget parent;
    RowState* state;
};
struct TovraNoteRowClass {
    GtkWidgetClass parent;
};

// The macro declares the class_init and init functions at global scope, which is why they are
// defined below outside the unnamed namespace.
G_DEFINE_TYPE(TovraNoteRow, tovra_note_row, GTK_TYPE_WIDGET)

namespace {

// The cast is unchecked: the widget must be one made by NoteRowView::create, which NoteRowView::is
// can tell.
RowState& stateOf(GtkWidget* widget) { return *reinterpret_cast<TovraNoteRow*>(widget)->state; }

// Pango counts font sizes in 1024ths of a point, so 9 points become 9216.
PangoAttribute* size(double points) { return pango_attr_size_new(static_cast<int>(points * PANGO_SCALE)); }

// The layout of a part, made on first use with the part's font; the widget's Pango context
// carries the font of the style sheet and the screen's resolution, and the layout follows it.
PangoLayout* layoutOf(GtkWidget* widget, Part part) {
    auto& state = stateOf(widget);
    // A reference into the array, so that assigning the new layout below also stores it for the
    // next call.
    auto*& layout = state.layouts[part];
    if (layout) return layout;
    layout = gtk_widget_create_pango_layout(widget, nullptr);
    PangoAttrList* attributes = pango_attr_list_new();
    switch (part) {
        case header:
            pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
            pango_attr_list_insert(attributes, size(kHeaderPoints));
            break;
        case title: pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD)); break;
        default: pango_attr_list_insert(attributes, size(kSmallPoints)); break;
    }
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
    // Keeps line breaks in a text from starting new lines: each part takes a single line, which
    // the fixed row height depends on.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    // The date gets neither a width nor an ellipsis: it is measured at its natural width, and the
    // body starts after it.
    if (part != date)
        pango_layout_set_ellipsize(layout, part == folder ? PANGO_ELLIPSIZE_MIDDLE : PANGO_ELLIPSIZE_END);
    pango_layout_set_text(layout, state.texts[part].data(), static_cast<int>(state.texts[part].size()));
    return layout;
}

// Replaces a part's text; the layout shapes it again only when it is drawn.
bool setText(GtkWidget* widget, Part part, std::string_view text) {
    // A column shows a line's start: the rest of a long text would be shaped only to be cut away.
    if (text.size() > tovra::kRowTextMaxBytes) {
        // Takes one byte more than the cap, then removes bytes until the last one removed is not a
        // UTF-8 continuation byte; it can still be read, as the view only got shorter. With a cap
        // of 4, "abcdef" gives "abcd", while "abcéx", whose é fills bytes 3 and 4, gives "abc" and
        // no half character.
        text = text.substr(0, tovra::kRowTextMaxBytes + 1);
        // Cut before the character that starts at or before the cap.
        do text.remove_suffix(1);
        while (!text.empty() && (static_cast<unsigned char>(text.data()[text.size()]) & 0xC0) == 0x80);
    }
    auto& state = stateOf(widget);
    // Compared after the cut, so a change beyond the cap counts as none. The result tells the
    // caller whether a redraw is needed.
    if (state.texts[part] == text) return false;
    state.texts[part] = text;
    if (auto* layout = state.layouts[part])
        pango_layout_set_text(layout, state.texts[part].data(), static_cast<int>(state.texts[part].size()));
    return true;
}

// Made anew for each snapshot. Positions are counted from the start side, left or right by text
// direction, so the layout code in the snapshot is written once and mirrored here.
struct Painter {
    GtkWidget* widget;
    GtkSnapshot* snapshot;
    int width;
    bool rtl;

    /// Draws a part in the box from `x` (counted from the start side) that is `boxWidth` wide,
    /// its top at `y`; gives the height of its line.
    int draw(Part part, int x, int y, int boxWidth, const GdkRGBA& color) const {
        // A narrow column can leave no room for a part. Pango reads a negative width as no limit,
        // so the text would be drawn in full instead of not at all.
        if (boxWidth <= 0) return 0;
        PangoLayout* layout = layoutOf(widget, part);
        pango_layout_set_alignment(layout, rtl ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
        if (part != date) pango_layout_set_width(layout, boxWidth * PANGO_SCALE);
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        // In a right-to-left row 300 wide, a date 60 wide at x 19 goes to 300 - 19 - 60 = 221. The
        // other parts mirror their whole box, and the right alignment places the text within it.
        const int left = rtl ? width - x - (part == date ? w : boxWidth) : x;
        const graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(left), static_cast<float>(y));
        // A layout is drawn at the origin, so the origin is moved to it; the restore keeps the
        // shift from adding up over the parts.
        gtk_snapshot_save(snapshot);
        gtk_snapshot_translate(snapshot, &at);
        gtk_snapshot_append_layout(snapshot, layout, &color);
        gtk_snapshot_restore(snapshot);
        return h;
    }
    int lineHeight(Part part) const {
        int h = 0;
        pango_layout_get_pixel_size(layoutOf(widget, part), nullptr, &h);
        return h;
    }
    // Meant for the date, whose layout has no width set; for another part it would give the width
    // after ellipsizing.
    int naturalWidth(Part part) const {
        int w = 0;
        pango_layout_get_pixel_size(layoutOf(widget, part), &w, nullptr);
        return w;
    }
    void icon(RowState& state, int x, int y, const GdkRGBA& color) const {
        // Looked up when a folder is first drawn and then kept with the row, which releases it in
        // its destructor.
        if (!state.icon) {
            auto* theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(widget));
            state.icon = gtk_icon_theme_lookup_icon(theme, "folder-symbolic", nullptr, kFolderIcon,
                                                    gtk_widget_get_scale_factor(widget), gtk_widget_get_direction(widget),
                                                    static_cast<GtkIconLookupFlags>(0));
        }
        if (!state.icon) return;
        const int left = rtl ? width - x - kFolderIcon : x;
        const graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(left), static_cast<float>(y));
        gtk_snapshot_save(snapshot);
        gtk_snapshot_translate(snapshot, &at);
        gtk_symbolic_paintable_snapshot_symbolic(GTK_SYMBOLIC_PAINTABLE(state.icon), snapshot, kFolderIcon, kFolderIcon,
                                                 &color, 1);
        gtk_snapshot_restore(snapshot);
    }
};

// Draws a header or a note from the cached layouts. In a note each line's measured height gives
// the top of the next, so the parts have to be drawn from top to bottom.
void tovra_note_row_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
    auto& state = stateOf(widget);
    const int width = gtk_widget_get_width(widget);
    const int height = gtk_widget_get_height(widget);
    if (width <= 0 || height <= 0) return;
    GdkRGBA color;
    // The color is read at each draw, so it follows the row's current style. The call is
    // deprecated in newer GTK 4 releases, hence the guards around it.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_get_color(gtk_widget_get_style_context(widget), &color);
    G_GNUC_END_IGNORE_DEPRECATIONS
    GdkRGBA dim = color;
    dim.alpha *= static_cast<float>(kDimAlpha);
    const Painter paint{widget, snapshot, width, gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL};

    int separatorStart = 0;
    if (state.isHeader) {
        // With a height of 40 and a line of 20 the text starts at 40 - 12 - 20 = 8.
        const int y = height - kHeaderBottom - paint.lineHeight(header);
        paint.draw(header, kHeaderStart, y, width - kHeaderStart, color);
    } else {
        const int boxWidth = width - kNoteStart - kNoteEnd;
        int y = kNoteTop + paint.draw(title, kNoteStart, kNoteTop, boxWidth, color) + kLineSpacing;
        int bodyStart = kNoteStart;
        int line = 0;
        // Without a date the body moves to the start of the line. With one 60 wide it starts at 19
        // + 60 + 6 = 85, which in a row of 300 leaves it 300 - 85 - 4 = 211.
        if (!state.texts[date].empty()) {
            line = paint.draw(date, kNoteStart, y, boxWidth, color);
            bodyStart += paint.naturalWidth(date) + kDateGap;
        }
        // The taller of date and body sets the line, so the folder below clears both.
        line = std::max(line, paint.draw(body, bodyStart, y, width - bodyStart - kNoteEnd, dim));
        if (!state.texts[folder].empty()) {
            y += line + kLineSpacing;
            const int textHeight = paint.lineHeight(folder);
            // Centers the icon on the text: beside a line of 14 it sits (14 - 10) / 2 = 2 lower.
            paint.icon(state, kNoteStart, y + (textHeight - kFolderIcon) / 2, dim);
            const int textStart = kNoteStart + kFolderIcon + kFolderIconGap;
            paint.draw(folder, textStart, y, width - textStart - kNoteEnd, dim);
        }
        // A note's separator is inset to line up with its texts; a header's runs the full width.
        separatorStart = kNoteStart;
    }
    if (state.separator) {
        GdkRGBA hairline = color;
        hairline.alpha *= static_cast<float>(kSeparatorAlpha);
        // The inset is on the start side: in a row of 300 the line covers 19 to 300 from left to
        // right, and 0 to 281 from right to left.
        const int left = paint.rtl ? 0 : separatorStart;
        const graphene_rect_t line = GRAPHENE_RECT_INIT(static_cast<float>(left), static_cast<float>(height - 1),
                                                        static_cast<float>(width - separatorStart), 1);
        gtk_snapshot_append_color(snapshot, &hairline, &line);
    }
}

// The height is the row's, whatever the texts; the width is the column's.
void tovra_note_row_measure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural,
                            int* minimumBaseline, int* naturalBaseline) {
    // A width of 0 means that long texts never widen the column; they are ellipsized when drawn.
    // The baselines of -1 say that the row has none.
    const int size = orientation == GTK_ORIENTATION_VERTICAL ? stateOf(widget).height : 0;
    *minimum = size;
    *natural = size;
    *minimumBaseline = -1;
    *naturalBaseline = -1;
}

// The state goes first, while the instance is still there to read it from; the parent's finalize
// then has to be called to clean up the widget itself.
void tovra_note_row_finalize(GObject* object) {
    delete reinterpret_cast<TovraNoteRow*>(object)->state;
    G_OBJECT_CLASS(tovra_note_row_parent_class)->finalize(object);
}

}  // namespace

static void tovra_note_row_class_init(TovraNoteRowClass* klass) {
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    widgetClass->snapshot = tovra_note_row_snapshot;
    widgetClass->measure = tovra_note_row_measure;
    G_OBJECT_CLASS(klass)->finalize = tovra_note_row_finalize;
    // The name under which style sheets match these rows.
    gtk_widget_class_set_css_name(widgetClass, "noterow");
}

static void tovra_note_row_init(TovraNoteRow* self) {
    // Runs within g_object_new, so a row has its state before create returns.
    self->state = new RowState();
    // Clips the drawing to the row, since its fixed height does not grow with the texts or the
    // font.
    gtk_widget_set_overflow(GTK_WIDGET(self), GTK_OVERFLOW_HIDDEN);
}

namespace tovra {

// The widget comes with a floating reference, which the container it is placed in takes over.
GtkWidget* NoteRowView::create() { return GTK_WIDGET(g_object_new(tovra_note_row_get_type(), nullptr)); }

// Also false for null, so it can be asked of a child that may not exist.
bool NoteRowView::is(GtkWidget* widget) {
    return widget && G_TYPE_CHECK_INSTANCE_TYPE(widget, tovra_note_row_get_type());
}

void NoteRowView::showHeader(GtkWidget* row, const std::string& text, int height) {
    auto& state = stateOf(row);
    // Compared with the old state, so this must come before the fields are set. The height counts
    // because the header is placed from the bottom edge.
    bool changed = !state.isHeader || state.height != height;
    changed |= setText(row, header, text);
    // A row may have shown a note before; its texts are emptied so that they do not turn up in
    // texts().
    for (const Part part : {title, date, body, folder}) changed |= setText(row, part, {});
    state.isHeader = true;
    if (state.height != height) {
        state.height = height;
        // A resize makes the list lay out again, so it is asked for only when the height really
        // differs.
        gtk_widget_queue_resize(row);
    }
    if (changed) gtk_widget_queue_draw(row);
}

void NoteRowView::showNote(GtkWidget* row, const Note& note, int height) {
    auto& state = stateOf(row);
    // A row that was a header is drawn in another way, so it needs a redraw even if no text
    // differs.
    bool changed = state.isHeader;
    changed |= setText(row, header, {});
    // The |= runs each call whatever came before; a short-circuiting || would stop at the first
    // change and leave old texts in the later parts.
    changed |= setText(row, title, note.title);
    changed |= setText(row, date, note.date);
    changed |= setText(row, body, note.body);
    changed |= setText(row, folder, note.folder);
    state.isHeader = false;
    if (state.height != height) {
        state.height = height;
        gtk_widget_queue_resize(row);
    }
    if (changed) gtk_widget_queue_draw(row);
}

void NoteRowView::setSeparator(GtkWidget* row, bool shown) {
    auto& state = stateOf(row);
    if (state.separator == shown) return;
    state.separator = shown;
    gtk_widget_queue_draw(row);
}

// Gives the texts in the order of Part, as cut by setText. Empty ones are left out, so an index
// does not tell which part a text is: a note without a date gives its body right after the title.
std::vector<std::string> NoteRowView::texts(GtkWidget* row) {
    std::vector<std::string> out;
    for (const auto& text : stateOf(row).texts)
        if (!text.empty()) out.push_back(text);
    return out;
}

}  // namespace tovra
