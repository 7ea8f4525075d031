// ImageInlining.hpp - the images of export HTML put into the HTML itself as data: addresses, so
// the exported file shows them without the document's folder around it: local files always,
// web images (downloaded once each, within one deadline) for the rich-text formats.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tovra {

class Scheduler;
struct FetchedImage;

namespace ImageInlining {

/// The largest local image embedded, inclusive: 50 MiB.
inline constexpr std::uint64_t kMaxLocalBytes = 52'428'800;
/// How long all web downloads of one export may take together.
inline constexpr std::chrono::milliseconds kWebDeadline{15'000};

/// Where a document's image addresses start: its folder, and the image root its front matter
/// names (both none for an untitled document).
struct Folders {
    std::optional<std::filesystem::path> base;
    std::optional<std::filesystem::path> root;
};
/// The folders of a document stored at `file` (none: untitled) whose text begins with `head`.
Folders foldersOf(const std::optional<std::filesystem::path>& file, std::string_view head);

/// `html` with the address of every `<img src="…">` that names a readable local image of at
/// most `maxBytes` replaced by a data: address of its bytes. Others keep their address.
std::string inlineLocalImages(std::string_view html, const Folders& folders, std::uint64_t maxBytes = kMaxLocalBytes);

/// Downloads one web image; `done` runs once, on the main thread.
using Fetch = std::function<void(std::string url, std::function<void(FetchedImage)> done)>;

/// Downloads every http and https image of `html` once and calls `done` once, on the main
/// thread, with the HTML whose image addresses that gave an image are data: addresses; at
/// `deadline` at the latest, with what arrived by then. Without web images `done` runs before
/// this returns.
void inlineWebImages(std::string html, const Fetch& fetch, Scheduler& scheduler,
                     std::function<void(std::string)> done, std::chrono::milliseconds deadline = kWebDeadline);

/// "data:" + `mimeType` + ";base64," + the bytes in Base64.
std::string dataAddress(std::string_view mimeType, std::string_view bytes);

}  // namespace ImageInlining
}  // namespace tovra
