// temp_dir.hpp - a private temporary folder for the core's tests, removed at scope exit.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tovra::core::test {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovra-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        // Canonical, so that paths the code resolves compare equal to ours.
        path_ = std::filesystem::canonical(pattern).string();
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

    /// Writes `bytes` to `relative`, making its folders.
    void write(const std::string& relative, const std::string& bytes = {}) const {
        const std::filesystem::path p = *this / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    void mkdir(const std::string& relative) const { std::filesystem::create_directories(*this / relative); }
    /// Makes `relative` a symbolic link to `target`, making its folders.
    void symlink(const std::string& target, const std::string& relative) const {
        std::filesystem::create_directories(std::filesystem::path(*this / relative).parent_path());
        if (::symlink(target.c_str(), (*this / relative).c_str()) != 0) std::abort();
    }

private:
    std::string path_;
};

}  // namespace tovra::core::test
