// WindowActions.hpp - the "win." actions of the features: each tab's features own their actions,
// and the window offers one action of each name that acts on the current tab's and shows its
// enabled state and check mark.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <glibmm/refptr.h>

typedef struct _GActionMap GActionMap;
typedef struct _GSimpleAction GSimpleAction;

namespace Gio {
class ActionGroup;
}  // namespace Gio

namespace tovra {

/// Main thread only; lives as long as its window.
class WindowActions {
public:
    explicit WindowActions(GActionMap* window);
    ~WindowActions();
    WindowActions(const WindowActions&) = delete;
    WindowActions& operator=(const WindowActions&) = delete;

    /// Adds a window action for each action of `group` the window has none of yet.
    void offer(const Glib::RefPtr<Gio::ActionGroup>& group);
    /// The groups of the tab that is current now: the window's actions act on them and follow
    /// their states from now on.
    void follow(std::vector<Glib::RefPtr<Gio::ActionGroup>> groups);

private:
    /// The current tab's group that has `name`, or null.
    Gio::ActionGroup* owner(const std::string& name) const;
    void mirror(const std::string& name);
    void unfollow();
    static void activated(GSimpleAction* action, void* parameter, void* self);
    static void stateAsked(GSimpleAction* action, void* value, void* self);

    GActionMap* window_;
    std::map<std::string, GSimpleAction*> forwarded_;
    std::vector<Glib::RefPtr<Gio::ActionGroup>> followed_;
    std::vector<unsigned long> followSignals_;
};

}  // namespace tovra
