// StatusItem.hpp - the quick-note item in the desktop's panel: a StatusNotifierItem with its menu
// exported as com.canonical.dbusmenu, over the session bus. It is on show only while a
// StatusNotifierWatcher owns its name; without one (most plain X11 desktops) nothing appears.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tovra {

/// Main thread only. Made when the item is to show, destroyed when it is to go.
class StatusItem {
public:
    /// One menu entry; an entry without a title is a separator.
    struct Entry {
        std::string title;
        std::function<void()> activate;
    };

    struct Config {
        /// The item's identity for the panel, and its accessible title and tool tip.
        std::string id;
        std::string title;
        /// A freedesktop icon name.
        std::string iconName;
        std::vector<Entry> entries;
    };

    /// Exports the item and its menu, and registers it with a watcher as soon as one owns
    /// its name; `changed` runs whenever registered() changes.
    explicit StatusItem(Config config, std::function<void()> changed = {});
    ~StatusItem();
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;

    /// Shows Ctrl+Alt+N on the first entry, or no shortcut.
    void setShortcutShown(bool shown);
    /// A watcher took the item.
    bool registered() const noexcept;
    /// The bus name the item is exported under; empty until the bus answered.
    std::string busName() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace tovra
