// WelcomeBar.cpp
#include "welcome/WelcomeBar.hpp"

#include "welcome/WelcomeModel.hpp"

namespace tovra {

WelcomeBar WelcomeBar::of(const WelcomeModel& model) {
    using Step = WelcomeModel::Step;
    const auto steps = model.steps();
    const auto step = model.current();
    const int count = int(steps.size());
    WelcomeBar bar;
    bar.back = *model.at() >= 1;
    bar.later = step == Step::provider || step == Step::setup;
    bar.main = *model.at() + 1 == count ? "Get Started" : "Continue";
    // Nothing to go on with until the search has answered and something is chosen; a listing
    // that found no models leaves nothing to choose.
    if (step == Step::provider) bar.mainEnabled = model.found()->has_value() && *model.choice() != "none";
    if (step == Step::setup) bar.mainEnabled = !(model.models()->has_value() && (*model.models())->empty());
    bar.dots = count >= 3 ? count : 0;
    bar.dot = *model.at();
    return bar;
}

}  // namespace tovra
