// ColumnDisplayUpdates.hpp - column changes that are open in any window. GTK cannot hold a
// window's drawing, so each change covers its web view with a still picture; the covers of all
// overlapping changes go together when the last change ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace tovra {

/// Main thread only; one for all the application's windows.
class ColumnDisplayUpdates {
public:
    /// Opens an update; `release` runs once no update is open. Returns the function that ends
    /// this update (it does something the first time only).
    std::function<void()> begin(std::function<void()> release) {
        const std::uint64_t id = ++last_;
        pending_->insert(id);
        releases_->push_back(std::move(release));
        return [pending = std::weak_ptr(pending_), releases = std::weak_ptr(releases_), id] {
            const auto open = pending.lock();
            const auto waiting = releases.lock();
            if (!open || !waiting || open->erase(id) == 0 || !open->empty())
                return;
            for (auto& release : std::exchange(*waiting, {}))
                if (release)
                    release();
        };
    }
    std::size_t open() const noexcept { return pending_->size(); }

private:
    std::uint64_t last_ = 0;
    std::shared_ptr<std::set<std::uint64_t>> pending_ = std::make_shared<std::set<std::uint64_t>>();
    std::shared_ptr<std::vector<std::function<void()>>> releases_ =
        std::make_shared<std::vector<std::function<void()>>>();
};

}  // namespace tovra
