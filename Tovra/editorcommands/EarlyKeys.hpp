// EarlyKeys.hpp - what is typed into a window while its page is still starting: kept from the
// window's first instant and handed to the page once it holds the document, so that no key of
// a quick typist is lost to a page that is not there yet.
#pragma once

#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkEventController GtkEventController;

namespace tovra {

/// Main thread only.
class EarlyKeys {
public:
    EarlyKeys() = default;
    ~EarlyKeys();
    EarlyKeys(const EarlyKeys&) = delete;
    EarlyKeys& operator=(const EarlyKeys&) = delete;

    /// Keeps the text typed into `window` from now on while no text field and no web page but
    /// the starting `page` has the keyboard: printed characters and Return, with Backspace
    /// taking back the last one kept. Shortcuts and every other key go on as before.
    void watch(GtkWidget* window, GtkWidget* page);
    /// The text kept so far; keeping stops.
    std::string take();
    /// What a key press adds to `kept`, as the watch applies it; false when the key is not one
    /// it keeps (it then goes on to the window).
    static bool apply(std::string& kept, unsigned keyval, unsigned modifiers);

private:
    void stop();

    GtkWidget* window_ = nullptr;  // referenced while watched
    GtkWidget* page_ = nullptr;  // compared only
    GtkEventController* controller_ = nullptr;
    std::string text_;
};

}  // namespace tovra
