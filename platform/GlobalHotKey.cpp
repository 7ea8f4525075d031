// GlobalHotKey.cpp - which way the chord is taken, and its status.
#include "platform/GlobalHotKey.hpp"

namespace tovra {

GlobalHotKey::GlobalHotKey(Chord chord, std::function<void()> pressed, std::function<void()> changed,
                           Backends backends)
    : chord_(std::move(chord)), pressed_(std::move(pressed)), changed_(std::move(changed)), backends_(backends) {}

GlobalHotKey::~GlobalHotKey() = default;

void GlobalHotKey::setRegistration(Registration status) {
    if (status == registration_) return;
    // Stored before `changed_` runs, so the callback reads the new status. An unchanged status is
    // not announced.
    registration_ = status;
    if (changed_) changed_();
}

void GlobalHotKey::setEnabled(bool on) {
    // The old grab goes first even when enabling again, so a late portal answer to it cannot
    // overwrite the new status.
    grab_.reset();
    if (!on) {
        setRegistration(Registration::off);
        return;
    }
    // Presses come through the main loop, and the owner may be gone by then.
    auto pressed = [alive = alive_.watch(), this] {
        if (!alive.expired() && pressed_) pressed_();
    };
    if (backends_.x11) {
        Registration status = Registration::unavailable;
        grab_ = grabX11(chord_, pressed, status);
        // A refusal by X11 is final too; the portal is tried only where X11 is unavailable or
        // switched off.
        if (status != Registration::unavailable) {
            setRegistration(status);
            return;
        }
    }
    if (backends_.portal) {
        // Set before asking, so that pending cannot overwrite an answer.
        setRegistration(Registration::pending);
        grab_ = grabPortal(chord_, pressed, [alive = alive_.watch(), this](Registration status) {
            if (!alive.expired()) setRegistration(status);
        });
        return;
    }
    setRegistration(Registration::unavailable);
}

}  // namespace tovra
