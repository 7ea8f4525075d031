// Keyring.hpp - a real Secret Service for a test: gnome-keyring's secrets component on the
// test's private session bus, with its keyrings in a temporary home. Stopped by its pid.
#pragma once

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tovra::test {

/// True when some file under `folder` holds `text` as it is: a key must never be written out.
inline bool anyFileHolds(const std::filesystem::path& folder, const std::string& text) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        if (bytes.str().find(text) != std::string::npos) return true;
    }
    return false;
}

class Keyring {
public:
    /// Starts the daemon with `home` as its home folder; running() says whether it came up.
    Keyring(const std::string& daemon, const std::filesystem::path& home) {
        int input[2];
        if (::pipe2(input, O_CLOEXEC) != 0) return;
        // Its own environment, made before the fork: the home folder replaced, no data folder.
        std::vector<std::string> variables{"HOME=" + home.string()};
        for (char** entry = environ; *entry; ++entry) {
            const std::string_view text(*entry);
            if (!text.starts_with("HOME=") && !text.starts_with("XDG_DATA_HOME=") && !text.starts_with("XDG_CONFIG_HOME="))
                variables.emplace_back(text);
        }
        std::vector<char*> envp;
        for (auto& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(input[0], 0);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execle(daemon.c_str(), daemon.c_str(), "--foreground", "--unlock", "--components=secrets", nullptr, envp.data());
            ::_exit(127);
        }
        ::close(input[0]);
        // The login keyring's password, then the end of input: the keyring is made unlocked.
        (void)!::write(input[1], "test", 4);
        ::close(input[1]);
        running_ = pid_ > 0 && waitForService();
    }
    ~Keyring() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    Keyring(const Keyring&) = delete;
    Keyring& operator=(const Keyring&) = delete;

    bool running() const { return running_; }

private:
    /// True once the service's name has an owner on the session bus (within two minutes).
    bool waitForService() {
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!bus) return false;
        bool owned = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!owned && std::chrono::steady_clock::now() < until) {
            GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                          "org.freedesktop.DBus", "NameHasOwner",
                                                          g_variant_new("(s)", "org.freedesktop.secrets"),
                                                          G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            if (reply) {
                gboolean has = FALSE;
                g_variant_get(reply, "(b)", &has);
                g_variant_unref(reply);
                owned = has;
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                break;
            }
            if (!owned) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        g_object_unref(bus);
        return owned;
    }

    pid_t pid_ = 0;
    bool running_ = false;
};

}  // namespace tovra::test
