// TempDir.hpp - a private folder for a test, removed with everything in it at scope exit.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace tovra::test {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovra-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        // Canonical, so that paths the code resolves compare equal to ours.
        path_ = std::filesystem::canonical(pattern);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

    /// Writes `bytes` to `name` below the folder, making its folders, and returns its path.
    std::filesystem::path write(const std::string& name, std::string_view bytes = {}) const {
        const auto file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }
    /// Makes the folder `name` and its missing parents.
    std::filesystem::path mkdir(const std::string& name) const {
        std::filesystem::create_directories(path_ / name);
        return path_ / name;
    }
    /// Makes `name` a symbolic link to `target`, making its folders.
    std::filesystem::path symlink(const std::string& target, const std::string& name) const {
        const auto link = path_ / name;
        std::filesystem::create_directories(link.parent_path());
        if (::symlink(target.c_str(), link.c_str()) != 0) throw std::runtime_error("symlink failed");
        return link;
    }

private:
    std::filesystem::path path_;
};

}  // namespace tovra::test
