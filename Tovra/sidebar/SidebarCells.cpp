// SidebarCells.cpp - the cells of the folder tree and of the outline.
#include "sidebar/SidebarCells.hpp"

#include <gtkmm.h>

#include <algorithm>
#include <map>

#include "folders/FileNode.hpp"
#include "folders/HeadingNode.hpp"
#include "platform/PathNames.hpp"
#include "shell/Localization.hpp"
#include "sidebar/TreeItem.hpp"

namespace tovra {

// Builds and fills the row widgets of two lists and routes their clicks, drags, Return key and
// menus. makeFactory() holds the life cycle both lists share: setup wraps the content in an
// expander, bind fills it and connects it to its row, unbind undoes the connections. Setup also
// stores on the content a pointer to its list item, by which routeRowInput() turns a pointer
// position into a row. Cells are recycled between rows of different kinds, so each fill has to set
// or reset whatever an earlier row may have left behind.
std::string shownFileName(const std::filesystem::path& path, bool isDirectory) {
    auto ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The extension was lowercased for this test only: a file "Notes.MD" is shown by its stem
    // "Notes", while a folder of that name keeps it whole.
    if (!isDirectory && (ext == ".md" || ext == ".markdown")) return displayBaseName(path.stem());
    return displayBaseName(path);
}

std::string tagsHeaderTooltip(bool partial) {
    return partial ? Localization::title("This folder is too large to read every document\u2019s tags.") : "";
}

void popUpMenu(Gtk::Widget& view, const Glib::RefPtr<Gio::MenuModel>& menu, double x, double y) {
    auto* popover = Gtk::make_managed<Gtk::PopoverMenu>(menu);
    // A popover attached with set_parent belongs to no container's child list, so it has to be
    // unparented by hand once it is done.
    popover->set_parent(view);
    popover->set_has_arrow(false);
    popover->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
    // One menu per click: it goes when it closes.
    popover->signal_closed().connect([popover] {
        // Unparenting can destroy the popover, which is still emitting its own signal here; the
        // idle call waits until that is over.
        Glib::signal_idle().connect_once([popover] { popover->unparent(); });
    });
    popover->popup();
}

void onReturn(Gtk::Widget& view, std::function<void(bool command)> activate) {
    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the view sees the key before the focused row inside it, which would
    // otherwise handle Return itself. Returning true then keeps the key from going further.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [activate = std::move(activate)](guint key, guint, Gdk::ModifierType state) {
            if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter) return false;
            activate((state & Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType::CONTROL_MASK);
            return true;
        },
        false);
    view.add_controller(keys);
}

namespace {

// A file row's tooltip is kept on its cell and given when asked: setting a widget's tooltip
// text on every bind also rewrites its accessible description, which costs more than the rest
// of the cell when a folder opens hundreds of rows at once.
constexpr const char* kQuietTip = "tovra-quiet-tip";
// Set while GTK's own tooltip text is in use on a cell, so setQuietTooltip() clears that text only
// when there is some.
constexpr const char* kRichTip = "tovra-rich-tip";
// Set while a cell carries an accessible label of its own, which the next fill must reset.
constexpr const char* kLabelled = "tovra-labelled";
// Points from a cell's content to its Gtk::ListItem. The pointer is borrowed and holds no
// reference.
constexpr const char* kRowItem = "tovra-row-item";

/// Headings below the second level: 12 points where the list's font has 13.
constexpr double kDeepHeadingScale = 12.0 / 13.0;

void setQuietTooltip(Gtk::Widget& content, const std::string& text) {
    auto* object = G_OBJECT(content.gobj());
    if (g_object_get_data(object, kRichTip)) {
        content.set_tooltip_text("");
        g_object_set_data(object, kRichTip, nullptr);
    }
    // The cell owns this copy: g_free runs when the text is replaced or the widget goes.
    g_object_set_data_full(object, kQuietTip, g_strdup(text.c_str()), g_free);
    // Without this flag GTK never asks for a tooltip. It comes last because clearing the tooltip
    // text above also turns the flag off.
    content.set_has_tooltip(!text.empty());
}

/// The tooltip of the rarer rows, which screen readers also read.
void setRichTooltip(Gtk::Widget& content, const std::string& text) {
    auto* object = G_OBJECT(content.gobj());
    // Drops the quiet text first; otherwise the query handler in symbolAndName() would go on
    // answering with the former row's text.
    g_object_set_data(object, kQuietTip, nullptr);
    g_object_set_data(object, kRichTip, text.empty() ? nullptr : GINT_TO_POINTER(1));
    content.set_tooltip_text(text);
}

/// What a bound cell holds on to until it is unbound.
struct Bound {
    sigc::connection expanded;
    sigc::connection refill;
};

struct Factory {
    CellHooks hooks;
    // Keyed by cell; an entry lives from a successful bind to the unbind that follows.
    std::map<Gtk::ListItem*, Bound> bound;
};

// The list's items are tree rows, and the node's own item is one get_item() further in. Null when
// the cell holds no tree row.
Glib::RefPtr<Gtk::TreeListRow> rowOf(const Glib::RefPtr<Gtk::ListItem>& item) {
    return std::dynamic_pointer_cast<Gtk::TreeListRow>(item->get_item());
}

/// Disclosure, symbol, name; the cell reports clicks and opened or closed rows.
Glib::RefPtr<Gtk::SignalListItemFactory> makeFactory(CellHooks hooks,
                                                       std::function<Gtk::Widget*()> content,
                                                       std::function<void(Gtk::ListItem&, Gtk::Widget&, Glib::RefPtr<Glib::ObjectBase>)> fill) {
    auto factory = Gtk::SignalListItemFactory::create();
    // Shared by the bind and unbind handlers, so it lives as long as the factory keeps them.
    auto state = std::make_shared<Factory>(Factory{std::move(hooks), {}});
    factory->signal_setup().connect([content](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* expander = Gtk::make_managed<Gtk::TreeExpander>();
        auto* inside = content();
        expander->set_child(*inside);
        // Clicks and drags reach the row through the list's one gesture, which finds it by this.
        g_object_set_data(G_OBJECT(inside->gobj()), kRowItem, item.get());
        item->set_child(*expander);
    });
    factory->signal_bind().connect([state, fill](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* expander = dynamic_cast<Gtk::TreeExpander*>(item->get_child());
        const auto row = rowOf(item);
        // A cell skipped here gets no entry in `bound`, which unbind allows for.
        if (!expander || !row) return;
        expander->set_list_row(row);
        auto& bound = state->bound[item.get()];
        bound.expanded.disconnect();
        // The handler is attached to the row, which may outlive the factory; a strong pointer
        // would keep the hooks alive along with it.
        std::weak_ptr<Factory> weak = state;
        // The closure holds the row until the cell is unbound and disconnects it.
        bound.expanded = row->property_expanded().signal_changed().connect([weak, row] {
            const auto alive = weak.lock();
            if (alive && alive->hooks.expandedChanged) alive->hooks.expandedChanged(row);
        });
        fill(*item, *expander->get_child(), row->get_item());
        // Done whatever the new item's type is, so that the former item's signal can no longer
        // refill a cell that has moved on.
        bound.refill.disconnect();
        // A row whose node was renamed stays bound where it is: its item asks for its text again.
        if (const auto shown = std::dynamic_pointer_cast<TreeItem>(row->get_item()))
            bound.refill = shown->refill.connect([fill, cell = item.get(), content = expander->get_child()] {
                if (const auto current = std::dynamic_pointer_cast<Gtk::TreeListRow>(cell->get_item()))
                    fill(*cell, *content, current->get_item());
            });
        // Called after the fill, so the hook finds the content complete; on unbind it is called
        // before the row is taken off the expander.
        if (state->hooks.bound) state->hooks.bound(*item, *expander->get_child(), true);
    });
    factory->signal_unbind().connect([state](const Glib::RefPtr<Gtk::ListItem>& item) {
        if (auto* expander = dynamic_cast<Gtk::TreeExpander*>(item->get_child());
            expander && expander->get_child() && state->hooks.bound)
            state->hooks.bound(*item, *expander->get_child(), false);
        const auto found = state->bound.find(item.get());
        if (found == state->bound.end()) return;
        found->second.expanded.disconnect();
        found->second.refill.disconnect();
        state->bound.erase(found);
        if (auto* expander = dynamic_cast<Gtk::TreeExpander*>(item->get_child()))
            expander->set_list_row(nullptr);
    });
    return factory;
}

// The order of the children is a contract: the fill in makeTreeCells() finds the image as first
// child, the label next to it and the count, if there is one, third.
Gtk::Widget* symbolAndName() {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_pixel_size(16);
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_xalign(0);
    label->set_hexpand(true);
    box->append(*image);
    box->append(*label);
    box->signal_query_tooltip().connect(
        [box](int, int, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
            const auto* text = static_cast<const char*>(g_object_get_data(G_OBJECT(box->gobj()), kQuietTip));
            // False leaves the query to GTK's default handling, which shows the text set by
            // setRichTooltip().
            if (!text || !*text) return false;
            tooltip->set_text(text);
            return true;
        },
        false);
    return box;
}

/// A tag's note count, made for the first tag a cell shows: most cells never show one.
Gtk::Label* countLabel(Gtk::Widget& content) {
    auto* count = Gtk::make_managed<Gtk::Label>();
    count->add_css_class("dim-label");
    count->add_css_class("numeric");
    count->set_margin_end(8);
    // As the box's last child it is found again by the next fill, so a cell makes at most one
    // count label.
    if (auto* box = dynamic_cast<Gtk::Box*>(&content)) box->append(*count);
    return count;
}

/// The cell content that holds `picked`; none on a disclosure or between rows.
Gtk::Widget* contentUnder(Gtk::Widget& view, Gtk::Widget* picked) {
    // Walks up from the picked widget. A label leads to its box, which carries the mark and is
    // returned; the disclosure arrow meets the expander first and gives null. The content sits
    // inside the expander, so a pick within it reaches the mark before the expander.
    for (auto* w = picked; w && w != &view; w = w->get_parent()) {
        if (g_object_get_data(G_OBJECT(w->gobj()), kRowItem)) return w;
        if (dynamic_cast<Gtk::TreeExpander*>(w)) return nullptr;
    }
    return nullptr;
}

/// The list item that `content` shows now, if it shows one.
Gtk::ListItem* itemOf(Gtk::Widget* content) {
    auto* item = content ? static_cast<Gtk::ListItem*>(g_object_get_data(G_OBJECT(content->gobj()), kRowItem)) : nullptr;
    // A cell that is not bound to a row keeps its pointer but has no valid position, so it counts
    // as showing nothing.
    return item && item->get_position() != GTK_INVALID_LIST_POSITION ? item : nullptr;
}

}  // namespace

void routeRowInput(Gtk::Widget& view, CellHooks hooks) {
    // The click and drag handlers outlive this call and share one set of hooks.
    auto shared = std::make_shared<CellHooks>(std::move(hooks));
    // After the row under the pointer took the press and selected itself; a click on the
    // disclosure only opens or closes the row.
    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_PRIMARY);
    click->signal_released().connect([shared, &view, gesture = click.get()](int presses, double x, double y) {
        auto* item = itemOf(contentUnder(view, view.pick(x, y)));
        const bool command = (gesture->get_current_event_state() & Gdk::ModifierType::CONTROL_MASK) ==
                             Gdk::ModifierType::CONTROL_MASK;
        // A double click releases twice, with `presses` 1 and then 2, so it reports one click. The
        // position is read now, since rows shift as others open and close.
        if (presses == 1 && item && shared->clicked) shared->clicked(item->get_position(), command);
    });
    view.add_controller(click);
    // Lists without a `dragged` hook, such as the outline, get no drag source.
    if (!shared->dragged) return;
    // Rows of files and folders carry their file, as a file list, and show themselves as its icon.
    auto drag = Gtk::DragSource::create();
    drag->set_actions(Gdk::DragAction::COPY | Gdk::DragAction::MOVE);
    drag->signal_prepare().connect(
        [shared, &view, source = drag.get()](double x, double y) -> Glib::RefPtr<Gdk::ContentProvider> {
            auto* content = contentUnder(view, view.pick(x, y));
            auto* item = itemOf(content);
            const auto file = item ? shared->dragged(item->get_position()) : std::nullopt;
            // An empty provider cancels the drag. Past this point a file was found, so `item` and
            // `content` are not null.
            if (!file) return {};
            double cx = 0;
            double cy = 0;
            // The icon's hot spot is the pointer's place within the content, so the picture stays
            // where it was grabbed: with the content at 30, 100 and the pointer at 50, 110 it is
            // 20, 10.
            if (view.translate_coordinates(*content, x, y, cx, cy))
                source->set_icon(Gtk::WidgetPaintable::create(*content), static_cast<int>(cx), static_cast<int>(cy));
            GFile* handle = g_file_new_for_path(file->c_str());
            GSList* files = g_slist_append(nullptr, handle);
            // The file list takes its own references to the files, so the list and the handle made
            // here are released right after.
            GdkFileList* list = gdk_file_list_new_from_list(files);
            g_slist_free(files);
            g_object_unref(handle);
            GdkContentProvider* parts[2] = {gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, list), nullptr};
            // The provider made above holds its own copy of the file list.
            g_boxed_free(GDK_TYPE_FILE_LIST, list);
            // Marks the drag as the sidebar's for the editor page, which links what it drops.
            GBytes* mark = g_bytes_new_static("1", 1);
            parts[1] = gdk_content_provider_new_for_bytes("application/x-tovra-sidebar", mark);
            g_bytes_unref(mark);
            // The union takes over both providers, so neither is released here, and Glib::wrap
            // takes over the union's reference.
            return Glib::wrap(gdk_content_provider_new_union(parts, 2));
        },
        false);
    view.add_controller(drag);
}

// Tooltips set from outside go this way too, so that the marks on the cell stay true and the next
// fill clears the right kind.
void setRowTooltip(Gtk::Widget& content, const std::string& text) { setRichTooltip(content, text); }

Glib::RefPtr<Gtk::ListItemFactory> makeTreeCells(CellHooks hooks) {
    // Copied before `hooks` is moved into makeFactory(); arguments are evaluated in no fixed
    // order, so the capture could otherwise read a hook already moved from.
    auto partial = hooks.tagsPartial;
    return makeFactory(std::move(hooks), symbolAndName,
                       [partial](Gtk::ListItem& cell, Gtk::Widget& content, Glib::RefPtr<Glib::ObjectBase> object) {
                           const auto item = std::dynamic_pointer_cast<TreeItem>(object);
                           auto* image = dynamic_cast<Gtk::Image*>(content.get_first_child());
                           auto* label = image ? dynamic_cast<Gtk::Label*>(image->get_next_sibling()) : nullptr;
                           // Null until this cell has shown a tag for the first time.
                           auto* count = label ? dynamic_cast<Gtk::Label*>(label->get_next_sibling()) : nullptr;
                           if (!item || !label) return;
                           // Hidden for every kind of row; the tag branch alone shows it again.
                           if (count) count->set_visible(false);
                           // Only tag rows name themselves with more than their text.
                           if (g_object_get_data(G_OBJECT(content.gobj()), kLabelled)) {
                               // Without the reset, a file shown in a cell that last held a tag
                               // would still be announced by the tag's name and count.
                               gtk_accessible_reset_property(GTK_ACCESSIBLE(content.gobj()),
                                                             GTK_ACCESSIBLE_PROPERTY_LABEL);
                               g_object_set_data(G_OBJECT(content.gobj()), kLabelled, nullptr);
                           }
                           if (item->kind == TreeItem::Kind::tagsHeader) {
                               cell.set_selectable(false);
                               label->set_ellipsize(Pango::EllipsizeMode::END);
                               label->set_markup("<b>" + Glib::Markup::escape_text(Localization::title("Tags")) +
                                                 "</b>");
                               setRichTooltip(content, tagsHeaderTooltip(partial && partial()));
                               image->set_from_icon_name("user-bookmarks-symbolic");
                               image->add_css_class("accent");
                               return;
                           }
                           if (item->kind == TreeItem::Kind::tag) {
                               const auto& tag = *item->tag;
                               cell.set_selectable(true);
                               label->set_ellipsize(Pango::EllipsizeMode::END);
                               // Setting plain text also ends the bold markup that a header row
                               // may have left in the label.
                               label->set_text(validUtf8(tag.name));
                               // Nested tags name their whole path.
                               setRichTooltip(content, tag.path != tag.name ? "#" + validUtf8(tag.path) : "");
                               const auto number = std::to_string(tag.all.size());
                               if (!count) count = countLabel(content);
                               count->set_text(number);
                               count->set_visible(true);
                               g_object_set_data(G_OBJECT(content.gobj()), kLabelled, GINT_TO_POINTER(1));
                               // The visible name and number alone say little when read aloud. In
                               // the untranslated format, a tag with path "work" and 3 entries in
                               // `all` reads "work, 3 documents".
                               setAccessibleLabel(content, Localization::format("%@, %@ documents",
                                                                                {validUtf8(tag.path), number}));
                               image->set_from_icon_name("user-bookmarks-symbolic");
                               image->remove_css_class("accent");
                               return;
                           }
                           if (item->kind == TreeItem::Kind::taggedFile) {
                               const auto& file = item->tagged->path;
                               cell.set_selectable(true);
                               label->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
                               label->set_text(shownFileName(file, false));
                               setRichTooltip(content, homeAbbreviated(file));
                               image->set_from_icon_name("text-x-generic-symbolic");
                               image->remove_css_class("accent");
                               return;
                           }
                           const auto& path = item->node->path();
                           // Keeps the path that the row's text was made from, for header, folder
                           // and file rows alike.
                           item->shownPath = path;
                           if (item->kind == TreeItem::Kind::rootHeader) {
                               // Group rows are headings, never selected.
                               cell.set_selectable(false);
                               label->set_ellipsize(Pango::EllipsizeMode::END);
                               // Folder names can hold characters that markup gives a meaning,
                               // such as the ampersand in "R&D"; unescaped, the label could not
                               // parse them.
                               label->set_markup("<b>" + Glib::Markup::escape_text(displayBaseName(path)) + "</b>");
                               setRichTooltip(content, displayPath(path));
                               image->set_from_icon_name("folder-symbolic");
                               image->add_css_class("accent");
                               return;
                           }
                           cell.set_selectable(true);
                           // Cutting in the middle keeps both the start and the end of a long name
                           // in view, which tells apart names that differ only at the end.
                           label->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
                           label->set_text(shownFileName(path, item->node->isDirectory()));
                           // Made from the full path, so the Markdown extension that
                           // shownFileName() leaves off the label can still be read here.
                           setQuietTooltip(content, displayBaseName(path));
                           if (item->node->isDirectory()) {
                               image->set_from_icon_name("folder-symbolic");
                               image->add_css_class("accent");
                           } else {
                               image->set_from_icon_name("text-x-generic-symbolic");
                               // Removed explicitly, since the cell may have shown a folder or a
                               // header before.
                               image->remove_css_class("accent");
                           }
                       });
}

Glib::RefPtr<Gtk::ListItemFactory> makeHeadingCells(CellHooks hooks) {
    const auto content = [] {
        auto* label = Gtk::make_managed<Gtk::Label>();
        label->set_xalign(0);
        label->set_wrap(true);
        label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        // The limit works together with wrapping and ellipsizing: a long heading fills two lines
        // and ends in an ellipsis. WORD_CHAR lets a word wider than the list break inside.
        label->set_lines(2);
        label->set_ellipsize(Pango::EllipsizeMode::END);
        label->set_margin_top(4);
        label->set_margin_bottom(4);
        label->set_margin_start(2);
        label->set_margin_end(4);
        label->set_hexpand(true);
        return static_cast<Gtk::Widget*>(label);
    };
    return makeFactory(std::move(hooks), content,
                       [](Gtk::ListItem&, Gtk::Widget& content, Glib::RefPtr<Glib::ObjectBase> object) {
                           const auto item = std::dynamic_pointer_cast<HeadingItem>(object);
                           auto* label = dynamic_cast<Gtk::Label*>(&content);
                           if (!item || !label) return;
                           const auto& node = *item->node;
                           const auto text = validUtf8(node.text);
                           label->set_text(text);
                           // Sizes fall with depth from the list's own font: a top heading is
                           // semibold, the second level plain, deeper ones a step smaller.
                           Pango::AttrList attributes;
                           // Level 1 is semibold, level 2 gets no attribute, and from level 3 the
                           // text is scaled by 12/13, about 0.92. Level 3 keeps its full colour;
                           // dimming starts at level 4.
                           if (node.level <= 1) {
                               auto weight = Pango::Attribute::create_attr_weight(Pango::Weight::SEMIBOLD);
                               attributes.insert(weight);
                           } else if (node.level >= 3) {
                               auto scale = Pango::Attribute::create_attr_scale(kDeepHeadingScale);
                               attributes.insert(scale);
                           }
                           // Set even when the list is empty, as for level 2, because this
                           // replaces the weight or scale of the heading shown before.
                           label->set_attributes(attributes);
                           // Deeper headings step back.
                           if (node.level > 3)
                               label->add_css_class("dim-label");
                           else
                               label->remove_css_class("dim-label");
                           // The whole text, as the label may cut it after its second line.
                           label->set_tooltip_text(text);
                       });
}

}  // namespace tovra
