// PasteUpload.hpp - pasted image bytes, already stored, uploaded at once: the page gets one
// answer, the web address, or the local reference when the upload fails or takes too long.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "images/ImageUploader.hpp"

namespace tovra {

class Scheduler;

namespace PasteUpload {

/// After this long the page gets the local reference and a later address is dropped.
inline constexpr std::chrono::seconds kFallback{30};

/// Starts an upload and calls `done` with its result.
using Upload = std::function<void(std::function<void(UploadResult)> done)>;

/// Runs `upload` and answers `reply` exactly once, on the main thread: with the web address,
/// or with `localSrc` when the upload fails (after `failed` was told, to show the error) or
/// has not answered within kFallback on `scheduler`.
void start(Scheduler& scheduler, const Upload& upload, std::string localSrc, std::function<void(std::string)> reply,
           std::function<void(const AppError&)> failed);

}  // namespace PasteUpload
}  // namespace tovra
