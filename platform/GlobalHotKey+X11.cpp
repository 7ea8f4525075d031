// GlobalHotKey+X11.cpp - the chord as a passive key grab on the X11 root window; its presses come
// through the GDK X11 display's own event filter.
#include "platform/GlobalHotKey.hpp"

#include <gdk/gdk.h>
#include <gdk/x11/gdkx.h>

#include <vector>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace tovra {

namespace {

// The modifier bit Num Lock sits on; the server's map decides, usually Mod2.
unsigned numLockMask(Display* x) {
    XModifierKeymap* map = XGetModifierMapping(x);
    if (!map) return 0;
    const KeyCode numLock = XKeysymToKeycode(x, XK_Num_Lock);
    unsigned mask = 0;
    for (int modifier = 0; modifier < 8 && numLock; ++modifier)
        for (int k = 0; k < map->max_keypermod; ++k)
            if (map->modifiermap[modifier * map->max_keypermod + k] == numLock) mask = 1u << modifier;
    XFreeModifiermap(map);
    return mask;
}

class X11Grab final : public GlobalHotKey::Grab {
public:
    X11Grab(GdkDisplay* display, KeyCode code, unsigned modifiers, std::function<void()> pressed)
        : display_(GDK_DISPLAY(g_object_ref(display))), x_(gdk_x11_display_get_xdisplay(display)),
          root_(DefaultRootWindow(x_)), code_(code), modifiers_(modifiers), pressed_(std::move(pressed)) {
        // The chord must work whatever Caps Lock and Num Lock are set to, so each of their
        // combinations is grabbed too.
        ignored_ = LockMask | numLockMask(x_);
        for (unsigned extra : {0u, unsigned(LockMask), ignored_ & ~unsigned(LockMask), ignored_}) variants_.push_back(modifiers_ | extra);
    }

    ~X11Grab() override {
        if (handler_) g_signal_handler_disconnect(display_, handler_);
        if (grabbed_) {
            gdk_x11_display_error_trap_push(display_);
            for (unsigned variant : variants_) XUngrabKey(x_, code_, variant, root_);
            // Sent now: another client may take the chord before our next round trip.
            XFlush(x_);
            gdk_x11_display_error_trap_pop_ignored(display_);
        }
        if (idle_) g_source_remove(idle_);
        g_object_unref(display_);
    }

    /// False when another client holds the chord (the server answers BadAccess).
    bool grab() {
        gdk_x11_display_error_trap_push(display_);
        for (unsigned variant : variants_) XGrabKey(x_, code_, variant, root_, False, GrabModeAsync, GrabModeAsync);
        grabbed_ = true;
        if (gdk_x11_display_error_trap_pop(display_) != 0) return false;
        handler_ = g_signal_connect(display_, "xevent", G_CALLBACK(&X11Grab::event), this);
        return true;
    }

private:
    static gboolean event(GdkX11Display*, gpointer native, gpointer data) {
        auto* self = static_cast<X11Grab*>(data);
        const auto* event = static_cast<const XEvent*>(native);
        if (event->type != KeyPress || event->xkey.window != self->root_ || event->xkey.keycode != self->code_ ||
            (event->xkey.state & ~self->ignored_) != self->modifiers_)
            return FALSE;
        // Later, from the main loop: the owner may take the grab away in its answer.
        if (!self->idle_)
            self->idle_ = g_idle_add(
                [](gpointer data) -> gboolean {
                    auto* self = static_cast<X11Grab*>(data);
                    self->idle_ = 0;
                    self->pressed_();
                    return G_SOURCE_REMOVE;
                },
                self);
        return TRUE;
    }

    GdkDisplay* display_;
    Display* x_;
    Window root_;
    KeyCode code_;
    unsigned modifiers_;
    unsigned ignored_ = 0;
    std::vector<unsigned> variants_;
    std::function<void()> pressed_;
    gulong handler_ = 0;
    guint idle_ = 0;
    bool grabbed_ = false;
};

}  // namespace

std::unique_ptr<GlobalHotKey::Grab> GlobalHotKey::grabX11(const Chord& chord, const std::function<void()>& pressed,
                                                          Registration& status) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) {
        status = Registration::unavailable;
        return nullptr;
    }
    Display* x = gdk_x11_display_get_xdisplay(display);
    const KeySym symbol = XStringToKeysym(chord.key.c_str());
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(x, symbol);
    if (code == 0) {
        status = Registration::refused;
        return nullptr;
    }
    const unsigned modifiers = (chord.control ? ControlMask : 0) | (chord.alt ? Mod1Mask : 0);
    auto grab = std::make_unique<X11Grab>(display, code, modifiers, pressed);
    if (!grab->grab()) {
        status = Registration::refused;
        return nullptr;
    }
    status = Registration::registered;
    return grab;
}

}  // namespace tovra
