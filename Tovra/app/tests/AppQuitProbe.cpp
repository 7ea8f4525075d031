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
//   help                            opens two help documents, the first one twice, logs which
//                                   windows they are in, and quits
//   keys <file>                     opens <file> and types, through the X server: Ctrl+B into
//                                   the page, Ctrl+C into a text field of the window, then Ctrl+Q
//   menubar <file>                  opens <file>; with the pointer, through the X server: opens
//                                   File and its Export To, then Help, and chooses its first
//                                   document; then lets the desktop show the menu bar, and quits
//   link <file>                     opens <file>, right clicks its first link and chooses Open
//                                   Link with the pointer, then quits
//   gone <file> <folder>            removes <file> and <folder>, then asks for them as Open Recent
//                                   and the first Pinned Folders row do, and quits once both
//                                   failures are on screen
#include <glibmm/main.h>
#include <gtkmm.h>
#include <webkit/webkit.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/AppDelegate.hpp"
#include "app/TovraDocumentController.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorWindow.hpp"
#include "menus/HelpDocuments.hpp"
#include "testing/XTestInput.hpp"
#include "web/EditorWebView.hpp"
#include "storage/Journal.hpp"
#include "TovraCore/RopeMirror.hpp"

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

// File ▸ Export To and Help ▸ Quick Start with the pointer, then the desktop's own menu bar.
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
        whenLabel(root, "Export To", [&delegate, root](GtkWidget* exportTo) {
            clickOn(exportTo);
            whenLabel(root, "HTML…", [&delegate, root](GtkWidget*) {
                test::pressChord({XK_Escape});
                Glib::signal_timeout().connect_once([] { test::pressChord({XK_Escape}); }, 100);
                when([root] { return !shownLabel(root, "Export To"); }, [&delegate, root] {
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
void openFirstLink(AppDelegate& delegate, EditorController& editor) {
    GtkWidget* web = editor.web()->widget();
    auto place = std::make_shared<std::string>();
    runScript(editor.web()->webView(),
              "const at = tovra.view.state.doc.toString().indexOf('](') - 2;"
              "const c = tovra.view.coordsAtPos(at);"
              "`${Math.round(c.left + 1)},${Math.round((c.top + c.bottom) / 2)}`",
              place);
    when([place] { return !place->empty(); }, [&delegate, web, place] {
        const auto comma = place->find(',');
        const graphene_point_t at{std::stof(place->substr(0, comma)), std::stof(place->substr(comma + 1))};
        test::movePointerTo(web, at);
        Glib::signal_timeout().connect_once([] { test::clickButton(3); }, 200);
        GtkWidget* root = GTK_WIDGET(gtk_widget_get_root(web));
        whenLabel(root, "Open Link", [&delegate](GtkWidget* open) {
            clickOn(open);
            Glib::signal_timeout().connect_once([&delegate] { delegate.requestQuit(); }, 1500);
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
        application->signal_activate().connect([&delegate, folder, windowOf] {
            delegate.openBundledDocument("Quick Start");
            delegate.openBundledDocument("No Such Document");
            when([windowOf] { return windowOf("Quick Start.md") != nullptr; },
                 [&delegate, folder, windowOf] {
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
    if ((mode == "menubar" || mode == "link") && argc == 3) {
        const std::filesystem::path file = argv[2];
        application->signal_activate().connect([&] {
            delegate.documentController().openDocument(file, true, [&delegate, mode](auto document, bool, auto) {
                const auto editor = editorOf(document);
                editor->whenEditable([&delegate, mode, editor] {
                    if (mode == "menubar")
                        useMenuBar(delegate, *editor);
                    else
                        openFirstLink(delegate, *editor);
                });
            });
        });
        return delegate.run(1, appArguments);
    }
    return 2;
}
