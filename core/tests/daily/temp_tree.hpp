// temp_tree.hpp - a private temporary folder for tests that need real files, removed at scope exit.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace tovra::core::testing {

// Owns one uniquely named folder for the lifetime of the object: the constructor creates it, the
// helpers resolve names below it, and the destructor deletes the whole tree.
class TempTree {
public:
    TempTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovra-test-XXXXXX").string();
        // mkdtemp overwrites the X characters in place, so pattern holds the real name afterwards.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        // Resolving symlinks here lets tests compare paths with code that reports canonical ones.
        path_ = std::filesystem::canonical(pattern).string();
    }
    ~TempTree() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the same folder a second time.
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    /// The folder's canonical path.
    const std::string& path() const { return path_; }
    std::string at(const std::string& relative) const { return path_ + "/" + relative; }

    void mkdir(const std::string& relative) const { std::filesystem::create_directories(at(relative)); }
    void write(const std::string& relative, const std::string& content = {}) const {
        std::filesystem::create_directories(std::filesystem::path(at(relative)).parent_path());
        std::ofstream(at(relative), std::ios::binary) << content;
    }
    void link(const std::string& target, const std::string& relative) const {
        std::filesystem::create_symlink(target, at(relative));
    }

private:
    std::string path_;
};

}  // namespace tovra::core::testing
