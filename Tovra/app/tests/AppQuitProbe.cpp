// AppQuitProbe.cpp - the application driven from inside, for quit tests:
//
//   journal <entries> <size>        queues many large journal writes, asks itself to end with
//                                   SIGTERM, and kills itself once the main loop has returned, so
//                                   that nothing after the quit path can finish the writes
//   edit <file> <text> [remove]     opens <file>, replaces its text with <text>, removes the
//                                   file's folder when asked, then asks itself to end with SIGTERM
//   edit <file> <text> crash        the same edit, then, once the journal has written it, ends
//                                   with SIGKILL
//   type <file> <text> crash|quit   opens <file> and types <text> at its end through WebKit's
//                                   text input; once the document has it, ends with SIGKILL
//                                   after the journal wrote it, or quits
//   help                            with the sidebar switched off, opens two help documents, the
//                                   first one twice, logs the first one's sidebar once its window
//                                   is key and which windows they are in, and quits
//   keys <file>                     opens <file> and types, through the X server: Ctrl+B into
//                                   the page, Ctrl+C into a text field of the window, then Ctrl+Q
//   menubar <file>                  opens <file>; with the pointer, through the X server: opens
//                                   File and its Text Encoding, then Help, and chooses its first
//                                   document; then lets the desktop show the menu bar, and quits
//   link <file>                     opens <file>, right clicks its first link and chooses Open
//                                   Link with the pointer, then quits
//   gone <file> <folder>            removes <file> and <folder>, then asks for them as Open Recent
//                                   and the first Pinned Folders row do, and quits once both
//                                   failures are on screen
//   menus <file> <second>           opens <file>, then walks the menu bar in its window and logs
//                                   one line per item: its path, action and state; opens
//                                   <second> as a tab and logs the tab items again, then the
//                                   sort items once the front window shows its list; then quits
//   notices <file>                  opens <file>, then an untitled document as its tab, types
//                                   into the untitled one's page, and logs how many
//                                   "wiki.changed" each page received once <file>'s has one,
//                                   and whether it came after the notice delay; then quits
#include <glibmm/main.h>
#include <gtkmm.h>
#include <webkit/webkit.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/AppDelegate.hpp"
#include "app/ApplicationId.hpp"
#include "app/TovraDocumentController.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/ColumnSlides.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/SidebarPort.hpp"
#include "links/LinkLimits.hpp"
#include "menus/HelpDocuments.hpp"
#include "settings/Defaults.hpp"
#include "menus/MenuBar.hpp"
#include "shell/Localization.hpp"
#include "testing/XTestInput.hpp"
#include "web/EditorWebView.hpp"
#include "storage/Journal.hpp"
#include "TovraCore/RopeMirror.hpp"
#include "editor/WindowColumns.hpp"

using namespace tovra;

namespace {

// Runs `then` once `ready` holds, checking every 50 ms; gives up after 10 s with exit status 5.
void when(std::function<bool()> ready, std::function<void()> then) {
    auto tries = std::make_shared<int>(0);
    Glib::signal_timeout().connect(
        [ready = std::move(ready), then = std::move(then), tries] {
            if (ready()) {
                then();
                return false;
            }
            if (++*tries > 200) std::exit(5);
            return true;
        },
        50);
}

// Runs `script` in the page; its value, as text, goes into `into` when the page answers.
void runScript(WebKitWebView* view, const char* script, std::shared_ptr<std::string> into) {
    webkit_web_view_evaluate_javascript(
        view, script, -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<std::string>> into(static_cast<std::shared_ptr<std::string>*>(data));
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            if (!value) return;
            gchar* text = jsc_value_to_string(value);
            **into = text ? text : "";
            g_free(text);
            g_object_unref(value);
        },
        new std::shared_ptr<std::string>(std::move(into)));
}

// The editor of an opened document's first window; exit status 4 when there is none.
std::shared_ptr<EditorController> editorOf(const std::shared_ptr<MarkdownDocument>& document) {
    auto editor = document && !document->views().empty()
                      ? std::dynamic_pointer_cast<EditorController>(document->views().front())
                      : nullptr;
    if (!editor) std::exit(4);
    return editor;
}

// Ends the process with SIGKILL once the journal's delay has passed and what it holds is on disk.
void killOnceJournalled(AppDelegate& delegate) {
    Glib::signal_timeout().connect_once(
        [&delegate] {
            delegate.journal()->drain();
            ::raise(SIGKILL);
        },
        1500);
}

// Ctrl+B in the page, Ctrl+C in a text field, then Ctrl+Q; each step logs what it saw.
void typeKeys(EditorController& editor) {
    GtkWidget* web = editor.web()->widget();
    gtk_widget_grab_focus(web);
    const graphene_point_t middle{40, 40};
    test::movePointerTo(web, middle);  // the X server without a window manager: focus follows it
    // The page notes the editor commands it is sent (it may refuse to edit a document whose
    // edits have nowhere to go yet).
    WebKitWebView* view = editor.web()->webView();
    auto heard = std::make_shared<std::string>();
    runScript(view,
              "const run = tovra.handlers['cmd.execute']; window.heardCommands = [];"
              "tovra.handlers['cmd.execute'] = (p, e) => { heardCommands.push(p.commandId); return run(p, e); }; 1",
              heard);
    Glib::signal_timeout().connect_once([] { test::pressChord({XK_Control_L, XK_b}); }, 200);
    when(
        [view, heard] {
            runScript(view, "heardCommands.join(',')", heard);
            return !heard->empty() && *heard != "1";
        },
        [heard, &editor] {
            g_message("page heard: %s", heard->c_str());
            auto* header = dynamic_cast<Gtk::HeaderBar*>(editor.window()->gtkWindow().get_titlebar());
            if (!header) std::exit(6);
            auto* field = Gtk::make_managed<Gtk::Entry>();
            field->set_text("field text");
            header->pack_start(*field);
            when([field] { return field->get_mapped(); },
                 [field] {
                     field->grab_focus();
                     field->select_region(0, -1);
                     test::pressChord({XK_Control_L, XK_c});
                     Glib::signal_timeout().connect_once(
                         [field] {
                             field->get_clipboard()->read_text_async([field](Glib::RefPtr<Gio::AsyncResult>& result) {
                                 try {
                                     g_message("copied: %s", field->get_clipboard()->read_text_finish(result).c_str());
                                 } catch (const Glib::Error& error) {
                                     g_message("nothing copied: %s", error.what());
                                 }
                                 test::pressChord({XK_Control_L, XK_q});
                             });
                         },
                         300);
                 });
        });
}

// The widgets under `root`, in tree order; popovers are children of what opened them.
void descendants(GtkWidget* root, std::vector<GtkWidget*>& out) {
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        out.push_back(child);
        descendants(child, out);
    }
}

// Whether a menu of the menu bar, or one of its submenus, is on screen under `root`.
bool anyMenuShown(GtkWidget* root) {
    std::vector<GtkWidget*> all;
    descendants(root, all);
    for (auto* widget : all)
        if (GTK_IS_POPOVER_MENU(widget) && gtk_widget_get_mapped(widget)) return true;
    return false;
}

// The window's menu bar, or null.
GtkWidget* menuBarOf(GtkWidget* window) {
    std::vector<GtkWidget*> all;
    descendants(window, all);
    for (auto* widget : all)
        if (GTK_IS_POPOVER_MENU_BAR(widget)) return widget;
    return nullptr;
}

// A label on screen under `root` that reads `text`, or null.
GtkWidget* shownLabel(GtkWidget* root, const std::string& text) {
    std::vector<GtkWidget*> all;
    descendants(root, all);
    for (auto* widget : all)
        if (GTK_IS_LABEL(widget) && gtk_widget_get_mapped(widget) && gtk_label_get_text(GTK_LABEL(widget)) == text)
            return widget;
    return nullptr;
}

// Moves the pointer to the middle of `widget` until GTK sees it there (a popup may still be
// finding its place), then clicks the first button.
void clickOn(GtkWidget* widget) {
    // The label's own item: a menu bar's item, or a menu's button (the popover and the window
    // around them are under the pointer too).
    GtkWidget* item = widget;
    while (item && std::string_view(gtk_widget_get_css_name(item)) != "item" &&
           std::string_view(gtk_widget_get_css_name(item)) != "modelbutton")
        item = gtk_widget_get_parent(item);
    const auto hovered = [target = item ? item : widget] {
        return (gtk_widget_get_state_flags(target) & GTK_STATE_FLAG_PRELIGHT) != 0;
    };
    const auto point = [widget] {
        const graphene_point_t middle{gtk_widget_get_width(widget) / 2.0f, gtk_widget_get_height(widget) / 2.0f};
        test::movePointerTo(widget, middle);
    };
    point();
    when([hovered, point] {
             if (hovered()) return true;
             point();
             return false;
         },
         [] { test::clickButton(1); });
}

// Runs `then` once `widget`'s window has been painted: a popup is in its place by then.
void afterPaint(GtkWidget* widget, std::function<void()> then) {
    struct Wait {
        GdkFrameClock* clock;
        std::function<void()> then;
        gulong handler = 0;
    };
    auto* wait = new Wait{gtk_widget_get_frame_clock(widget), std::move(then)};
    wait->handler = g_signal_connect(wait->clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* clock, gpointer data) {
                                         auto* wait = static_cast<Wait*>(data);
                                         g_signal_handler_disconnect(clock, wait->handler);
                                         Glib::signal_idle().connect_once([wait] {
                                             wait->then();
                                             delete wait;
                                         });
                                     }),
                                     wait);
    gtk_widget_queue_draw(widget);
}

// Runs `then` once a label reading `text` is on screen under `root`, with that label.
void whenLabel(GtkWidget* root, std::string text, std::function<void(GtkWidget*)> then) {
    when([root, text] { return shownLabel(root, text) != nullptr; },
         [root, text, then = std::move(then)] {
             g_message("reachable: %s", text.c_str());
             GtkWidget* label = shownLabel(root, text);
             afterPaint(label, [label, then] { then(label); });
         });
}

// File ▸ Text Encoding and Help ▸ Quick Start with the pointer, then the desktop's own menu bar.
void useMenuBar(AppDelegate& delegate, EditorController& editor) {
    GtkWidget* root = GTK_WIDGET(editor.window()->gtkWindow().gobj());
    GtkWidget* bar = menuBarOf(root);
    if (!bar) {
        g_message("no menu bar");
        return delegate.requestQuit();
    }
    std::vector<GtkWidget*> all;
    descendants(bar, all);
    std::string titles;
    for (auto* widget : all)
        if (GTK_IS_LABEL(widget) && gtk_widget_get_mapped(widget)) titles += std::string(titles.empty() ? "" : ", ") + gtk_label_get_text(GTK_LABEL(widget));
    g_message("menu bar: %s", titles.c_str());

    whenLabel(root, "File", [&delegate, root](GtkWidget* file) {
        clickOn(file);
        whenLabel(root, "Text Encoding", [&delegate, root](GtkWidget* encoding) {
            clickOn(encoding);
            whenLabel(root, "Convert to UTF-8", [&delegate, root](GtkWidget*) {
                // Escape until no menu is open: a click on Help while File is still open would
                // land in a menu bar that already moved to Help under the pointer.
                auto presses = std::make_shared<int>(0);
                when([root, presses] {
                         if (!anyMenuShown(root)) return true;
                         if ((*presses)++ % 5 == 0) test::pressChord({XK_Escape});
                         return false;
                     },
                     [&delegate, root] {
                    whenLabel(root, "Help", [&delegate, root](GtkWidget* help) {
                        clickOn(help);
                        whenLabel(root, "Quick Start", [&delegate, root](GtkWidget* quickStart) {
                            clickOn(quickStart);
                            const auto path = HelpDocuments::defaultFolder() / "Quick Start.md";
                            when([&delegate, path] { return delegate.documentController().documentForPath(path) != nullptr; },
                                 [&delegate, root] {
                                     g_message("chosen with the pointer: Quick Start");
                                     // Where the desktop shows the menu bar, GTK leaves it out of the window.
                                     GtkSettings* settings = gtk_widget_get_settings(root);
                                     g_object_set(settings, "gtk-shell-shows-menubar", TRUE, nullptr);
                                     g_message("with the desktop's menu bar: %s", menuBarOf(root) ? "shown" : "none");
                                     g_object_set(settings, "gtk-shell-shows-menubar", FALSE, nullptr);
                                     g_message("without it: %s", menuBarOf(root) ? "shown" : "none");
                                     delegate.requestQuit();
                                 });
                        });
                    });
                });
            });
        });
    });
}

// A right click on the page's first link, then Open Link from the context menu.
void openFirstLink(AppDelegate& delegate, EditorController& editor, const std::filesystem::path& opened) {
    GtkWidget* web = editor.web()->widget();
    auto place = std::make_shared<std::string>();
    runScript(editor.web()->webView(),
              "const at = tovra.view.state.doc.toString().indexOf('](') - 2;"
              "const c = tovra.view.coordsAtPos(at);"
              "`${Math.round(c.left + 1)},${Math.round((c.top + c.bottom) / 2)}`",
              place);
    when([place] { return !place->empty(); }, [&delegate, web, place, opened] {
        const auto comma = place->find(',');
        const graphene_point_t at{std::stof(place->substr(0, comma)), std::stof(place->substr(comma + 1))};
        test::movePointerTo(web, at);
        Glib::signal_timeout().connect_once([] { test::clickButton(3); }, 200);
        GtkWidget* root = GTK_WIDGET(gtk_widget_get_root(web));
        whenLabel(root, "Open Link", [&delegate, opened](GtkWidget* open) {
            clickOn(open);
            // The address reaches the desktop after the page has answered for the link.
            when([opened] { return std::filesystem::exists(opened); }, [&delegate] { delegate.requestQuit(); });
        });
    });
}

// A line in the log as UTF-8, whatever the locale (GLib's messages convert to it).
void logLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string attribute(GMenuModel* model, int index, const char* name) {
    gchar* value = nullptr;
    if (!g_menu_model_get_item_attribute(model, index, name, "s", &value)) return {};
    std::string out(value);
    g_free(value);
    return out;
}

// How GTK will show an item of `window`'s menu bar: "enabled", "disabled", "hidden" (its action
// is missing and it is marked to hide then), "missing" (greyed out for good: no such action) or
// "mismatch" (greyed out for good: the item's target does not fit the action's parameter).
std::string itemState(Gtk::Application& application, Gtk::ApplicationWindow& window, GMenuModel* model, int index) {
    const auto action = attribute(model, index, G_MENU_ATTRIBUTE_ACTION);
    if (action.empty()) return "enabled";
    Glib::RefPtr<Gio::Action> found;
    if (action.starts_with("app.")) found = application.lookup_action(action.substr(4));
    if (action.starts_with("win.")) found = window.lookup_action(action.substr(4));
    const bool hides = attribute(model, index, MenuBar::kHiddenWhen) == MenuBar::kActionMissing;
    if (!found) return hides ? "hidden" : "missing";
    GVariant* target = g_menu_model_get_item_attribute_value(model, index, G_MENU_ATTRIBUTE_TARGET, nullptr);
    const GVariantType* parameter = g_action_get_parameter_type(G_ACTION(found->gobj()));
    const bool fits = target ? parameter && g_variant_is_of_type(target, parameter) : !parameter;
    if (target) g_variant_unref(target);
    if (!fits) return "mismatch";
    return found->get_enabled() ? "enabled" : "disabled";
}

// Logs "menu item: <path>\t<action>\t<state>" for every item below `model`, depth first; a
// hidden submenu's items are not walked.
void logMenu(Gtk::Application& application, Gtk::ApplicationWindow& window, GMenuModel* model,
             const std::string& path) {
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
            logMenu(application, window, section, path);
            g_object_unref(section);
            continue;
        }
        auto name = attribute(model, i, Localization::kIdentifierAttribute);
        if (name.empty()) name = attribute(model, i, G_MENU_ATTRIBUTE_LABEL);
        const auto here = path.empty() ? name : path + " ▸ " + name;
        const auto state = itemState(application, window, model, i);
        logLine("menu item: " + here + "\t" + attribute(model, i, G_MENU_ATTRIBUTE_ACTION) + "\t" + state);
        GMenuModel* submenu = g_menu_model_get_item_link(model, i, G_MENU_LINK_SUBMENU);
        if (submenu && state != "hidden") logMenu(application, window, submenu, here);
        if (submenu) g_object_unref(submenu);
    }
}

// Whether the menu bar's first menu has its rows.
bool menuRowsShown(GMenuModel* bar) {
    GMenuModel* first =
        g_menu_model_get_n_items(bar) > 0 ? g_menu_model_get_item_link(bar, 0, G_MENU_LINK_SUBMENU) : nullptr;
    const bool shown = first && g_menu_model_get_n_items(first) > 0;
    if (first) g_object_unref(first);
    return shown;
}

// Logs "menu button: <label>" for every menu item GTK made below `widget`: the items it shows.
void logButtons(GtkWidget* widget) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (std::string(G_OBJECT_TYPE_NAME(child)) == "GtkModelButton") {
            gchar* text = nullptr;
            g_object_get(child, "text", &text, nullptr);
            logLine(std::string("menu button: ") + (text ? text : ""));
            g_free(text);
        }
        logButtons(child);
    }
}

// Counts the "wiki.changed" requests the page receives, as they arrive: a count read by a later
// script includes every request sent before it.
constexpr const char* kCountNotices =
    "const receive = tovra.receive; window.notices = 0;"
    "tovra.receive = (m) => {"
    "  if ((typeof m === 'string' ? JSON.parse(m) : m)?.kind === 'wiki.changed') ++notices;"
    "  return receive(m);"
    "}; 1";

// Types into `edited`'s page and waits for `other`'s page to receive its edit notice; then logs
// both pages' counts, read after it, and quits.
void typeAndCountNotices(AppDelegate& delegate, std::shared_ptr<EditorController> edited,
                         std::shared_ptr<EditorController> other) {
    WebKitWebView* editedView = edited->web()->webView();
    WebKitWebView* otherView = other->web()->webView();
    auto editedHooked = std::make_shared<std::string>();
    auto otherHooked = std::make_shared<std::string>();
    runScript(editedView, kCountNotices, editedHooked);
    runScript(otherView, kCountNotices, otherHooked);
    auto focused = std::make_shared<std::string>();
    runScript(editedView,
              "const end = tovra.view.state.doc.length; tovra.view.focus();"
              "tovra.view.dispatch({selection: {anchor: end}}); 1",
              focused);
    when([=] { return *editedHooked == "1" && *otherHooked == "1" && *focused == "1"; }, [&delegate, edited, other,
                                                                                           editedView, otherView] {
        const auto typedAt = std::chrono::steady_clock::now();
        webkit_web_view_execute_editing_command_with_argument(editedView, "InsertText", "typed");
        const auto document = edited->document();
        when([document] { return document->mirror()->text().ends_with("typed"); }, [=, &delegate] {
            g_message("typed into the edited document");
            auto heard = std::make_shared<std::string>();
            when(
                [otherView, heard] {
                    const bool arrived = !heard->empty() && *heard != "0";
                    if (!arrived) runScript(otherView, "String(notices)", heard);
                    return arrived;
                },
                [=, &delegate] {
                    const bool waited = std::chrono::steady_clock::now() - typedAt >= kEditNoticeDelay;
                    auto editedCount = std::make_shared<std::string>();
                    auto otherCount = std::make_shared<std::string>();
                    runScript(editedView, "String(notices)", editedCount);
                    runScript(otherView, "String(notices)", otherCount);
                    when([=] { return !editedCount->empty() && !otherCount->empty(); }, [=, &delegate] {
                        g_message("notices: edited %s, other %s, after the delay: %s", editedCount->c_str(),
                                  otherCount->c_str(), waited ? "yes" : "no");
                        delegate.requestQuit();
                    });
                });
        });
    });
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    char* appArguments[] = {argv[0], nullptr};
    auto application = Gtk::Application::create(kApplicationId, Gio::Application::Flags::HANDLES_OPEN);
    AppDelegate delegate(application, {});

    if (mode == "journal" && argc == 4) {
        const int entries = std::atoi(argv[2]);
        const std::size_t size = std::strtoul(argv[3], nullptr, 10);
        application->signal_activate().connect([&] {
            Journal& journal = *delegate.journal();
            for (int i = 0; i < entries; ++i) {
                const std::string text =
                    "entry " + std::to_string(i) + "\n" + std::string(size, static_cast<char>('a' + i % 26));
                journal.write("/notes/" + std::to_string(i) + ".md", std::string(64, '0'),
                              TovraCore::RopeMirror::create(text, 1), "UTF-8", journal.newEntryFile());
            }
            ::raise(SIGTERM);
        });
        const int status = delegate.run(1, appArguments);
        if (status != 0) return status;
        ::raise(SIGKILL);
        return 3;
    }
    if (mode == "edit" && (argc == 4 || argc == 5)) {
        const std::filesystem::path file = argv[2];
        const std::string text = argv[3];
        const std::string last = argc == 5 ? argv[4] : "";
        application->signal_activate().connect([&] {
            delegate.documentController().openDocument(file, true, [&](auto document, bool, auto error) {
                if (!document) std::exit(4);
                const auto revision = document->mirror()->revision();
                document->applyChanges({revision, revision + 1, {{0, document->mirror()->lenUtf16(), text}},
                                        std::nullopt, std::nullopt});
                if (last == "remove") std::filesystem::remove_all(file.parent_path());
                if (last != "crash") {
                    ::raise(SIGTERM);
                    return;
                }
                killOnceJournalled(delegate);
            });
        });
        return delegate.run(1, appArguments);
    }
    if (mode == "type" && argc == 5) {
        const std::filesystem::path file = argv[2];
        const std::string text = argv[3];
        const std::string end = argv[4];
        application->signal_activate().connect([&] {
            delegate.documentController().openDocument(file, true, [&](auto document, bool, auto) {
                const auto editor = editorOf(document);
                editor->whenEditable([&, document, editor] {
                    WebKitWebView* view = editor->web()->webView();
                    auto done = std::make_shared<std::string>();
                    runScript(view,
                              "const end = tovra.view.state.doc.length; tovra.view.focus();"
                              "tovra.view.dispatch({selection: {anchor: end}}); 1",
                              done);
                    when([done] { return !done->empty(); },
                         [&, document, view] {
                             webkit_web_view_execute_editing_command_with_argument(view, "InsertText", text.c_str());
                             when([document, &text] { return document->mirror()->text().ends_with(text); },
                                  [&, document] {
                                      g_message("typed: %s", document->isDocumentEdited() ? "edited" : "clean");
                                      if (end == "quit") return delegate.requestQuit();
                                      killOnceJournalled(delegate);
                                  });
                         });
                });
            });
        });
        return delegate.run(1, appArguments);
    }
    if (mode == "help") {
        const auto folder = HelpDocuments::defaultFolder();
        const auto windowOf = [&delegate, folder](const char* name) -> EditorWindow* {
            const auto document = delegate.documentController().documentForPath(folder / name);
            if (!document || document->views().empty()) return nullptr;
            const auto editor = std::dynamic_pointer_cast<EditorController>(document->views().front());
            return editor && editor->visible() ? editor->window() : nullptr;
        };
        const auto helpEditor = [&delegate, folder](const char* name) {
            const auto document = delegate.documentController().documentForPath(folder / name);
            return document && !document->views().empty()
                       ? std::dynamic_pointer_cast<EditorController>(document->views().front())
                       : nullptr;
        };
        application->signal_activate().connect([&delegate, folder, windowOf, helpEditor] {
            delegate.defaults()->set("sidebarVisible", false);
            delegate.defaults()->set("sidebarMode", "outline");
            delegate.openBundledDocument("Quick Start");
            delegate.openBundledDocument("No Such Document");
            when(
                [windowOf, helpEditor] {
                    const auto editor = windowOf("Quick Start.md") ? helpEditor("Quick Start.md") : nullptr;
                    return editor && editor->sidebar() && editor->windowColumns().shows(SideColumn::sidebar) &&
                           editor->sidebar()->mode() == SidebarMode::files;
                },
                [&delegate, folder, windowOf] {
                    g_message("help sidebar: files, setting kept: %d", !delegate.defaults()->boolean("sidebarVisible"));
                     delegate.openBundledDocument("Quick Start");  // only brought forward
                     delegate.openBundledDocument("Tables");
                     when([windowOf] { return windowOf("Tables.md") != nullptr; },
                          [&delegate, folder, windowOf] {
                              auto& documents = delegate.documentController();
                              g_message("help documents: %zu, one window: %d, views: %zu",
                                        documents.documents().size(),
                                        windowOf("Quick Start.md") == windowOf("Tables.md"),
                                        documents.documentForPath(folder / "Quick Start.md")->views().size());
                              delegate.requestQuit();
                          });
                 });
        });
        return delegate.run(1, appArguments);
    }
    if (mode == "menus" && argc == 4) {
        const std::filesystem::path file = argv[2];
        const std::filesystem::path second = argv[3];
        application->signal_activate().connect([&] {
            delegate.documentController().openDocument(file, true, [&](auto document, bool, auto) {
                const auto editor = editorOf(document);
                editor->whenShown([&, editor] {
                    // The bar shows the menus' titles first, their rows a little after the page.
                    when([&] { return menuRowsShown(application->get_menubar()->gobj()); }, [&, editor] {
                        auto& window = editor->window()->gtkWindow();
                        logMenu(*application.get(), window, application->get_menubar()->gobj(), "");
                        // The menu bar as GTK builds it inside the window, where both the
                        // application's and the window's actions are found.
                        GtkWidget* bar = gtk_popover_menu_bar_new_from_model(application->get_menubar()->gobj());
                        gtk_widget_set_visible(bar, false);
                        editor->window()->titleRow()->pack_end(*Glib::wrap(bar));
                        logButtons(bar);
                        delegate.documentController().openDocument(second, true, [&, editor](auto other, bool, auto) {
                            const auto tab = editorOf(other);
                            tab->whenShown([&, editor, tab] {
                                g_message("tabs: %zu", editor->window()->tabs().size());
                                for (const char* name : {"toggleTabBar", "toggleTabOverview", "renameDocument"})
                                    g_message("tab action %s: %s", name,
                                              window.lookup_action(name)->get_enabled() ? "enabled" : "disabled");
                                // The sort items act on the list the front window shows, whatever
                                // view is stored.
                                const auto sort = application->lookup_action("chooseFileSort");
                                const auto sortState = [sort] {
                                    Glib::ustring value;
                                    sort->get_state(value);
                                    return std::string(value);
                                };
                                g_message("sort by: %s", sortState().c_str());
                                // The window's own view, set without a settings change (any
                                // change of the settings puts every sidebar back on the stored one).
                                tab->sidebar()->setFileView(FileView::list);
                                tab->invalidateRestorableState();
                                g_message("sort by in the list: %s", sortState().c_str());
                                sort->activate(Glib::Variant<Glib::ustring>::create("created"));
                                auto& defaults = *delegate.defaults();
                                g_message("sorted: notes %s, files %s, view %s",
                                          defaults.string("notesSort").value_or("-").c_str(),
                                          defaults.string("fileSort").value_or("-").c_str(),
                                          defaults.string("fileView").value_or("-").c_str());
                                delegate.requestQuit();
                            });
                        });
                    });
                });
            });
        });
        return delegate.run(1, appArguments);
    }
    if (mode == "notices" && argc == 3) {
        const std::filesystem::path file = argv[2];
        application->signal_activate().connect([&] {
            delegate.documentController().openDocument(file, true, [&](auto document, bool, auto) {
                const auto other = editorOf(document);
                other->whenEditable([&, other] {
                    // Untitled: a note's autosave would change its watched folder, and the
                    // sidebar would tell its page of that, the edited one too.
                    const auto edited = editorOf(delegate.documentController().openUntitledDocumentAndDisplay(true));
                    edited->whenEditable([&, edited, other] { typeAndCountNotices(delegate, edited, other); });
                });
            });
        });
        return delegate.run(1, appArguments);
    }
    if (mode == "keys" && argc == 3) {
        const std::filesystem::path file = argv[2];
        application->signal_activate().connect([&] {
            delegate.documentController().openDocument(file, true, [](auto document, bool, auto) {
                const auto editor = editorOf(document);
                editor->whenShown([document, editor] { typeKeys(*editor); });
            });
        });
        const int status = delegate.run(1, appArguments);
        g_message("quit by key");
        return status;
    }
    if (mode == "gone" && argc == 4) {
        const std::filesystem::path file = argv[2];
        const std::filesystem::path folder = argv[3];
        application->signal_activate().connect([&] {
            std::filesystem::remove(file);
            std::filesystem::remove_all(folder);
            application->activate_action("openRecent", Glib::Variant<Glib::ustring>::create(file.string()));
            application->activate_action("openPinnedFolder", Glib::Variant<Glib::ustring>::create("0"));
            when(
                [] {
                    int alerts = 0;
                    GListModel* windows = gtk_window_get_toplevels();
                    for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
                        auto* window = G_OBJECT(g_list_model_get_item(windows, i));
                        alerts += GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_mapped(GTK_WIDGET(window));
                        g_object_unref(window);
                    }
                    return alerts == 2;
                },
                [&delegate] {
                    g_message("alerts on screen: 2");
                    delegate.requestQuit();
                });
        });
        return delegate.run(1, appArguments);
    }
    if ((mode == "menubar" && argc == 3) || (mode == "link" && argc == 4)) {
        const std::filesystem::path file = argv[2];
        const std::filesystem::path opened = argc == 4 ? argv[3] : "";
        application->signal_activate().connect([&] {
            delegate.documentController().openDocument(file, true, [&delegate, mode, opened](auto document, bool, auto) {
                const auto editor = editorOf(document);
                editor->whenEditable([&delegate, mode, editor, opened] {
                    if (mode == "menubar")
                        useMenuBar(delegate, *editor);
                    else
                        openFirstLink(delegate, *editor, opened);
                });
            });
        });
        return delegate.run(1, appArguments);
    }
    return 2;
}
