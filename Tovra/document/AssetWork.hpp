// AssetWork.hpp - the image and drop work of one document that pulling, saving, closing and
// quitting wait for.
#pragma once

#include <deque>
#include <functional>

#include "platform/TaskGroup.hpp"

namespace tovra {

struct AssetWork {
    explicit AssetWork(const MainQueue& mainQueue) : drops(mainQueue), relocating(mainQueue) {}

    /// Entered while a drop or an insertion of files into the page runs.
    TaskGroup drops;
    /// Entered while an image relocation runs.
    TaskGroup relocating;
    /// Queued image relocations; each job is given a callable to run when it ends.
    std::deque<std::function<void(std::function<void()>)>> relocations;
};

}  // namespace tovra
