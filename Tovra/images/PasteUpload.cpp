// PasteUpload.cpp - a reply-once guard between the upload and the fallback timer; both arrive
// on the main thread, so it needs no lock.
#include "images/PasteUpload.hpp"

#include <memory>

#include "platform/Scheduler.hpp"

namespace tovra::PasteUpload {
namespace {

struct Guard {
    std::function<void(std::string)> reply;
    TimerHandle fallback;
    bool answered = false;

    void answer(std::string src) {
        if (answered) return;
        answered = true;
        fallback.cancel();
        auto once = std::move(reply);
        once(std::move(src));
    }
};

}  // namespace

void start(Scheduler& scheduler, const Upload& upload, std::string localSrc, std::function<void(std::string)> reply,
           std::function<void(const AppError&)> failed) {
    auto guard = std::make_shared<Guard>();
    guard->reply = std::move(reply);
    guard->fallback = scheduler.after(kFallback, [guard, localSrc] { guard->answer(localSrc); });
    upload([guard, localSrc, failed = std::move(failed)](UploadResult result) {
        if (result.ok()) return guard->answer(std::move(result.address));
        if (failed) failed(*result.error);
        guard->answer(localSrc);
    });
}

}  // namespace tovra::PasteUpload
