// GlobalHotKey.hpp - one key chord that reaches us while another program is in front: an X11
// key grab on the root window where the display is X11, else the desktop portal's global
// shortcuts where the session bus has one that answers, else none.
#pragma once

#include "platform/AliveToken.hpp"
#include <functional>
#include <memory>
#include <string>

namespace tovra {

/// The chord: a key name as X11 spells it ("n") with Control and Alt held.
struct HotKeyChord {
    std::string key = "n";
    bool control = true;
    bool alt = true;
};

/// Where to look; tests switch one off to reach the other.
struct HotKeyBackends {
    bool x11 = true;
    bool portal = true;
};

/// Main thread only; `pressed` runs from the main loop, never inside a call of ours.
class GlobalHotKey {
public:
    enum class Registration {
        off,         // not asked for
        pending,     // the portal has not answered yet
        registered,  // presses reach us
        refused,     // another client holds the chord, or the portal said no
        unavailable  // neither an X11 display nor a portal
    };

    using Chord = HotKeyChord;
    using Backends = HotKeyBackends;

    /// `changed` runs whenever registration() changes; both may be empty.
    GlobalHotKey(Chord chord, std::function<void()> pressed, std::function<void()> changed = {},
                 Backends backends = {});
    ~GlobalHotKey();
    GlobalHotKey(const GlobalHotKey&) = delete;
    GlobalHotKey& operator=(const GlobalHotKey&) = delete;

    /// Takes the chord, or gives it up. Taking it again after a refusal tries again.
    void setEnabled(bool on);
    Registration registration() const noexcept { return registration_; }
    bool registered() const noexcept { return registration_ == Registration::registered; }

    /// Each way of taking the chord (GlobalHotKey+X11.cpp, GlobalHotKey+Portal.cpp).
    class Grab {
    public:
        virtual ~Grab() = default;
    };

private:
    void setRegistration(Registration status);

    Chord chord_;
    std::function<void()> pressed_;
    std::function<void()> changed_;
    Backends backends_;
    Registration registration_ = Registration::off;
    std::unique_ptr<Grab> grab_;
    // Answers that come after the hot key went hold this weakly.
    AliveToken alive_;

    static std::unique_ptr<Grab> grabX11(const Chord& chord, const std::function<void()>& pressed, Registration& status);
    static std::unique_ptr<Grab> grabPortal(const Chord& chord, std::function<void()> pressed,
                                            std::function<void(Registration)> answered);
};

}  // namespace tovra
