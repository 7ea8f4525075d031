// AppearanceService.hpp - whether the application shows its dark appearance: the user's choice
// in `appAppearance` wins; else the desktop's colour scheme, from the settings portal (following
// its changes) or, without one, from GNOME's interface settings.
#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <optional>

typedef struct _GCancellable GCancellable;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GSettings GSettings;
typedef struct _GVariant GVariant;

namespace tovra {

class Defaults;

/// Main thread only.
class AppearanceService {
public:
    /// Connects to the store's changes; the desktop is asked once start() runs.
    explicit AppearanceService(Defaults& defaults);
    ~AppearanceService();
    AppearanceService(const AppearanceService&) = delete;
    AppearanceService& operator=(const AppearanceService&) = delete;

    /// Asks the settings portal on the session bus and follows its changes; without a portal,
    /// reads (and follows) GNOME's `color-scheme`.
    void start();
    /// The dark appearance shows now.
    bool dark() const;
    /// The desktop prefers dark, whatever the user chose; nothing while unknown.
    std::optional<bool> desktopDark() const noexcept { return desktopDark_; }
    /// dark() changed.
    sigc::signal<void()>& changed() { return changed_; }

private:
    void portalAnswered(GVariant* value);
    void portalMissing();
    void readGnome();
    void setDesktopDark(std::optional<bool> dark);
    void recheck();

    Defaults& defaults_;
    std::optional<bool> desktopDark_;
    bool lastDark_ = false;
    sigc::signal<void()> changed_;
    sigc::connection storeChanges_;
    GCancellable* cancel_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    unsigned subscription_ = 0;
    GSettings* gnome_ = nullptr;
    unsigned long gnomeHandler_ = 0;
};

}  // namespace tovra
