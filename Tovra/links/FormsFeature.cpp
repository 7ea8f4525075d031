// FormsFeature.cpp - the link, wiki and table size forms and the table menu, shown for the
// page's requests; a form's result reaches the page only while the page still shows the
// attachment the form was opened in.
#include "links/FormsFeature.hpp"

#include <gtkmm.h>

#include <nlohmann/json.hpp>

#include "editor/EditorPane.hpp"
#include "editor/EditorPopovers.hpp"
#include "editor/EditorServices.hpp"
#include "editor/MainMenuItems.hpp"
#include "editor/PopoverHost.hpp"
#include "editor/WikiIndex.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"
#include "editor/WindowKinds.hpp"
#include "folders/NameOrder.hpp"
#include "links/FormModels.hpp"
#include "links/LinkForm.hpp"
#include "links/LinkOpener.hpp"
#include "links/LinkPreview.hpp"
#include "web/EditorWebView.hpp"
#include "web/PageKind.hpp"

using nlohmann::json;

namespace tovra {

namespace {

/// `widget`, forgotten once GTK destroys it.
template <class Widget>
std::shared_ptr<Widget*> watch(Widget& widget) {
    // The heap slot itself is the location GTK clears, so it is registered with the widget and has
    // to be unregistered before it is freed. If the last holder of the slot goes while the widget
    // still lives, the deleter removes the registration; otherwise GTK would later write null into
    // freed memory. If the widget went first, the slot already holds null and only the delete is
    // left.
    auto slot = std::shared_ptr<Widget*>(new Widget*(&widget), [](Widget** held) {
        if (*held) g_object_remove_weak_pointer(G_OBJECT((*held)->gobj()), reinterpret_cast<gpointer*>(held));
        delete held;
    });
    g_object_add_weak_pointer(G_OBJECT(widget.gobj()), reinterpret_cast<gpointer*>(slot.get()));
    return slot;
}

// For calls to the page whose answer changes nothing here: by then the form is already closed.
void ignore(const BridgeResult&) {}

}  // namespace

// Registers this object under the LinkPreviews interface, so previewLink is reached through the
// context and not through this class.
FormsFeature::FormsFeature(WindowContext& context)
    : WindowFeature(context), opener_(std::make_shared<LinkOpener>(context)) {
    context.provide<LinkPreviews>(*this);
}

// The menu's weak pointer is registered at the address of tableMenu_, a field of this object. It
// has to be withdrawn before the field goes, or the menu's later end would write into freed
// memory.
FormsFeature::~FormsFeature() { dropTableMenu(); }

std::shared_ptr<WindowFeature> makeForms(WindowContext& context) { return std::make_shared<FormsFeature>(context); }

void FormsFeature::install(WindowKinds& kinds, Gio::ActionMap&) {
    // The handlers hold the feature weakly: a request that comes after its end is still answered,
    // and nothing is shown.
    const auto weak = weakFrom(this);
    // Answered at once; the form's result comes later as a message of its own.
    kinds.on(PageKind::linkForm, [weak](const BridgeMessage& message) {
        message.reply(json::object());
        if (const auto self = weak.lock()) self->showLinkForm(message.payload);
    });
    kinds.on(PageKind::tableUi, [weak](const BridgeMessage& message) {
        message.reply(json::object());
        if (const auto self = weak.lock()) self->showTableUI(message.payload);
    });
}

// Three ways lead on from here: a wiki link goes to showWikiForm, a link that has an address goes
// straight to buildLinkForm, and a link without one goes there after the clipboard was read.
void FormsFeature::showLinkForm(const json& payload) {
    const auto request = FormModels::readLink(payload);
    if (request.wiki) return showWikiForm(payload);
    // Taken before the clipboard read starts, so that buildLinkForm can compare the state at the
    // request with the state at the time the text arrives.
    const std::int64_t generation = context().facts().generation();
    if (!request.url.empty()) return buildLinkForm(payload, request.url, generation);
    // A new link takes an address the user copied.
    auto* window = context().gtkWindow();
    const auto display = Gdk::Display::get_default();
    // Without a window or display there is no clipboard to ask; the form opens with an empty
    // address.
    if (!window || !display) return buildLinkForm(payload, {}, generation);
    const auto clipboard = display->get_clipboard();
    // The payload is copied into the callback because the reference belongs to a message that may
    // be gone when the read ends. The clipboard is captured too, since the read has to be finished
    // on the object it was started on.
    clipboard->read_text_async([weak = weakFrom(this), clipboard, payload, generation](Glib::RefPtr<Gio::AsyncResult>& result) {
        std::optional<std::string> text;
        try {
            text = clipboard->read_text_finish(result).raw();
        } catch (const Glib::Error&) {
            // No text on the clipboard.
        }
        // The first argument is empty because this path is taken only when the request had no
        // address. After a failed read the text is nullopt, and the form is still built.
        if (const auto self = weak.lock()) self->buildLinkForm(payload, FormModels::prefillAddress({}, text), generation);
    });
}

void FormsFeature::buildLinkForm(const json& payload, const std::string& address, std::int64_t generation) {
    // Built from the generation handed in, not from the present one as in showWikiForm: a token
    // made from the present state would pass the check below even after the page had moved on.
    const PopoverToken token{generation};
    // The page moved on while the clipboard was read.
    if (!token.current(context())) return;
    const auto request = FormModels::readLink(payload);
    const auto weak = weakFrom(this);
    // A managed widget belongs to the widget it is put into, so nothing here deletes the form. Its
    // callbacks carry the token and the payload by value, because they run long after this method
    // has returned.
    auto* form = Gtk::make_managed<LinkForm>(
        request.text, address, request.editing,
        [weak, token, payload](Gtk::Popover& form, const std::string& text, const std::string& url) {
            // Closed before the check, so the form goes away even when its result is dropped
            // because the page moved on.
            form.popdown();
            const auto self = weak.lock();
            if (!self || !token.current(self->context())) return;
            self->context().call(PageKind::linkApply, FormModels::linkApply(payload, text, url), ignore);
        },
        [weak, token](Gtk::Popover& form, const std::string& address) {
            // Opening an address ends in one of four ways: a stale token does nothing, a fragment
            // goes to the page, an address the opener accepts closes the form, and the rest rings
            // the bell.
            const auto self = weak.lock();
            if (self && !token.current(self->context())) return;
            // A fragment is a place in the page itself, so the page gets it instead of the opener.
            // For "#intro" the call carries the fragment "#intro", with its number sign kept.
            if (self && address.starts_with("#")) {
                form.popdown();
                self->context().call(PageKind::revealAnchor, {{"fragment", address}}, ignore);
                return;
            }
            if (self && self->opener_->openLink(address)) {
                form.popdown();
                return;
            }
            // The form stays open here, so the typed address can be corrected.
            form.error_bell();
        });
    // Runs however the popover closes, including the popdown calls in the callbacks above, so the
    // focus goes back to the editor after a result as well as after a dismissal.
    form->signal_closed().connect([weak, token] {
        if (const auto self = weak.lock()) self->context().popovers().focusEditor(token);
    });
    // The wiki form is presented in this same slot.
    context().popovers().presentPopover(PopoverSlot::link, *form, context().popovers().viewRect(request.rect, 1));
    g_debug("link form shown");
}

bool FormsFeature::previewLink(const std::string& href, const ViewRect& rect) {
    // The namespace is spelled out because the plain name would find this method first. The
    // callback holds the feature weakly, as the preview may be used after the feature has gone.
    return tovra::previewLink(context(), href, rect, [weak = weakFrom(this)](LinkPreview& preview) {
        // Copied out before the popdown, so opening the link does not depend on what becomes of
        // the preview once it closes.
        const std::string address = preview.address();
        preview.popdown();
        if (const auto self = weak.lock()) self->opener_->openLink(address);
    });
}

void FormsFeature::showWikiForm(const json& payload) {
    // Nothing is awaited between the request and the form, so the present state is the right one
    // to remember.
    const PopoverToken token = PopoverToken::of(context());
    const auto request = FormModels::readLink(payload);
    // Decides both how the form is built and which names wikiFormNames offers it later.
    const bool embed = request.embed();
    const auto weak = weakFrom(this);
    auto* form = Gtk::make_managed<WikiForm>(
        request.url, embed, [weak, token, payload](Gtk::Popover& form, const std::string& name, const std::string& text) {
            form.popdown();
            const auto self = weak.lock();
            if (!self || !token.current(self->context())) return;
            self->context().call(PageKind::linkApply, FormModels::wikiApply(payload, name, text), ignore);
        });
    form->signal_closed().connect([weak, token] {
        if (const auto self = weak.lock()) self->context().popovers().focusEditor(token);
    });
    context().popovers().presentPopover(PopoverSlot::link, *form, context().popovers().viewRect(request.rect, 1));
    g_debug("wiki form shown");
    // The names come when the notes folder's scan is done; the form works without them.
    context().find<WikiIndex>()->files([held = watch(*form), embed](const WikiIndex::Files& files) {
        // The form may be closed and destroyed before the names arrive; the watched slot then
        // holds null and the names are dropped.
        if (WikiForm* form = *held) form->setNames(FormModels::wikiFormNames(files, embed, NameOrder()));
    });
}

void FormsFeature::showTableUI(const json& payload) {
    const PopoverToken token = PopoverToken::of(context());
    const auto request = FormModels::readTable(payload);
    // In the web view's coordinates. The size form uses it as it stands; the menu below has to
    // convert it, as it hangs from the pane.
    const ViewRect anchor = context().popovers().viewRect(request.rect, 0);
    if (!request.menu) {
        const auto weak = weakFrom(this);
        auto* form = Gtk::make_managed<TableSizeForm>(request.cols, request.rows, [weak, token](Gtk::Popover& form, int cols, int rows) {
            form.popdown();
            const auto self = weak.lock();
            if (!self || !token.current(self->context())) return;
            self->context().call(PageKind::cmdExecute, FormModels::tableResize(cols, rows), ignore);
        });
        context().popovers().presentPopover(PopoverSlot::table, *form, anchor);
        g_debug("table size form shown");
        return;
    }

    // The table menu, 4 pixels below the table's left end; an open size form stays open.
    const auto& web = context().web();
    EditorPane* pane = context().editorPane();
    if (!web || !pane) return;
    const auto& services = context().services();
    // The menu model comes from the services if they have one, else from the application's menu
    // bar. With neither, the model is null and mainMenuItems is called with a null pointer.
    const auto bar = services.menus ? services.menus
                     : services.application ? services.application->get_menubar()
                                            : Glib::RefPtr<Gio::MenuModel>();
    const ContextItems items = mainMenuItems(bar ? bar->gobj() : nullptr, false);
    auto menu = Gio::Menu::create();
    // Each group becomes a section of its own, which GTK sets apart from its neighbours in the
    // menu.
    for (const auto& group : items.table) {
        auto section = Gio::Menu::create();
        for (const auto& entry : group) {
            // The action is left empty at first, because the two kinds of entry set it differently
            // below.
            auto item = Gio::MenuItem::create(entry.title, "");
            if (entry.target.empty()) {
                // Parsed as a detailed action, so a target may be written inside the string
                // itself.
                item->set_detailed_action(entry.action);
            } else {
                // Name and target are passed apart, so the target reaches the action as a plain
                // string and its characters are not parsed.
                item->set_action_and_target(entry.action, Glib::Variant<Glib::ustring>::create(entry.target));
            }
            section->append_item(item);
        }
        // A group without entries adds no section.
        if (section->get_n_items() > 0) menu->append_section(section);
    }
    // The field and its weak pointer serve one menu at a time, so the former menu has to go before
    // the new one is stored.
    dropTableMenu();
    auto* popover = Gtk::make_managed<Gtk::PopoverMenu>(menu);
    // For an anchor with y 100 and height 60 the menu starts at y 164.
    double x = anchor.x, y = anchor.y + anchor.height + 4;
    double px = 0, py = 0;
    // If the two widgets have no common ancestor the translation fails, and the web view's
    // coordinates are used unchanged.
    if (gtk_widget_translate_coordinates(web->widget(), pane->widget().gobj(), x, y, &px, &py)) {
        x = px;
        y = py;
    }
    // A popover parented by hand is not taken off by its parent's layout; dropTableMenu undoes
    // this with unparent.
    popover->set_parent(pane->widget());
    popover->set_has_arrow(false);
    popover->set_position(Gtk::PositionType::BOTTOM);
    // A single pixel to hang from: the height and the gap are already part of y. The casts cut off
    // fractions.
    popover->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
    tableMenu_ = popover;
    g_object_add_weak_pointer(G_OBJECT(popover->gobj()), reinterpret_cast<gpointer*>(&tableMenu_));
    popover->popup();
}

void FormsFeature::dropTableMenu() {
    // The field is emptied first, so that whatever runs during the popdown and unparent already
    // sees no menu.
    auto* menu = std::exchange(tableMenu_, nullptr);
    if (!menu) return;
    // Has to come before the unparent, which may destroy the menu, and use the same address as the
    // registration. A registration left behind would clear the field when the old menu ends, even
    // if it held a newer menu by then.
    g_object_remove_weak_pointer(G_OBJECT(menu->gobj()), reinterpret_cast<gpointer*>(&tableMenu_));
    menu->popdown();
    menu->unparent();
}

}  // namespace tovra
