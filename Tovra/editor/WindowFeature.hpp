// WindowFeature.hpp - a part of every editor window that lives in a folder of its own: made with
// the window's tab, it answers its page kinds and owns its actions, and ends with the tab.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace Gio {
class ActionMap;
}  // namespace Gio

namespace tovra {

class WindowContext;
class WindowKinds;
struct CommandFacts;

/// One of a feature's actions and when the window's facts enable it.
struct ActionRule {
    const char* action;
    bool (*enabled)(const CommandFacts&);
};

/// Main thread only. Deferred work holds the feature weakly (weakFrom).
class WindowFeature : public std::enable_shared_from_this<WindowFeature> {
public:
    explicit WindowFeature(WindowContext& context) : context_(context) {}
    virtual ~WindowFeature() = default;
    WindowFeature(const WindowFeature&) = delete;
    WindowFeature& operator=(const WindowFeature&) = delete;

    /// Registers the page kinds the feature answers and adds its actions to `actions`, its own
    /// group, which the window offers as "win." actions while the tab is current. Once.
    virtual void install(WindowKinds& kinds, Gio::ActionMap& actions) = 0;
    /// Enables and retitles the feature's actions by the window's facts.
    virtual void validate(const CommandFacts&) {}
    /// Enables each action of `rules` in `actions` as `facts` stand.
    static void applyRules(Gio::ActionMap& actions, std::span<const ActionRule> rules, const CommandFacts& facts);
    /// Whether the rule of `action` among `rules` enables it as `facts` stand; nothing when
    /// `rules` do not name it.
    static std::optional<bool> ruled(std::span<const ActionRule> rules, std::string_view action, const CommandFacts& facts);

    /// The tab shows another document from now on.
    virtual void retargeted() {}
    /// The document's name, edited state, encoding or lock may have changed, or the tab came to
    /// the front: what shows them follows.
    virtual void documentStateChanged() {}
    /// The tab has a new web view (`context().web()`), not attached yet.
    virtual void viewInstalled() {}
    /// The page has just taken the tab's document (every attachment, before the waiters on it
    /// run): what the page is told besides the document goes now.
    virtual void pageAttached() {}
    /// The window's Paste, with no text field focused: whether the feature took it (the page
    /// then gets nothing else).
    virtual bool paste() { return false; }
    /// Adds what the feature knows to the facts the menu rules read.
    virtual void addFacts(CommandFacts&) const {}

protected:
    WindowContext& context() const noexcept { return context_; }

    /// This feature, held weakly, for work that may outlive its window.
    template <class Self>
    std::weak_ptr<Self> weakFrom(Self* self) {
        return std::static_pointer_cast<Self>(self->shared_from_this());
    }

private:
    WindowContext& context_;
};

/// Makes a feature for the window behind `context`.
using WindowFeatureMaker = std::function<std::shared_ptr<WindowFeature>(WindowContext& context)>;

}  // namespace tovra
