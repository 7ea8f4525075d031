// search_test_support.hpp - temp folders and outside programs for the folder-operation tests.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "testing/TempDir.hpp"

namespace tovra::core::test {

using tovra::test::TempDir;

/// Runs a shell command and returns its standard output, or nothing when it fails to start
/// or exits non-zero (unless `any_exit`).
inline std::optional<std::string> run_command(const std::string& command, bool any_exit = false) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    std::array<char, 4096> buffer;
    while (const std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    const int status = pclose(pipe);
    if (!any_exit && status != 0) return std::nullopt;
    return out;
}

/// Splits text into its lines (without line feeds).
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        const std::size_t end = nl == std::string::npos ? text.size() : nl;
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

/// Quotes a path for the shell.
inline std::string quoted(const std::string& s) {
    std::string out = "'";
    for (const char c : s) {
        if (c == '\'') out += "'\\''";
        else out.push_back(c);
    }
    return out + "'";
}

inline bool have_program(const std::string& name) {
    return run_command("command -v " + name + " >/dev/null 2>&1 && echo yes").value_or("") == "yes\n";
}

/// Points HOME and XDG_CONFIG_HOME at a private folder for the test's lifetime, so neither the
/// walker nor git sees the machine's own Git configuration.
class PrivateHome {
public:
    PrivateHome() : home_() {
        save("HOME");
        save("XDG_CONFIG_HOME");
        save("GIT_CONFIG_NOSYSTEM");
        setenv("HOME", home_.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_.path().string() + "/.config").c_str(), 1);
        setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    }
    ~PrivateHome() {
        for (auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    const TempDir& dir() const { return home_; }

private:
    void save(const char* name) {
        const char* v = std::getenv(name);
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    TempDir home_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tovra::core::test
