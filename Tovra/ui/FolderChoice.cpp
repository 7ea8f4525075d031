// FolderChoice.cpp
#include "ui/FolderChoice.hpp"

namespace tovra {

// Shortens a path for display by comparing normalized text, without looking at the disk.
std::string withTilde(const std::filesystem::path& path, const std::filesystem::path& home) {
    const auto full = path.lexically_normal().string();
    auto root = home.lexically_normal().string();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (root.empty() || root == "/") return full;
    if (full == root || full == root + "/") return "~";
    // The slash in the comparison keeps /home/annex whole when home is /home/ann.
    if (full.compare(0, root.size() + 1, root + "/") == 0) return "~/" + full.substr(root.size() + 1);
    return full;
}

}  // namespace tovra
