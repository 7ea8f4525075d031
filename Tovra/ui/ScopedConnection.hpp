// ScopedConnection.hpp - a signal connection that ends with its owner (sigc++ before 3.6 has none).
#pragma once

#include <utility>

#include <sigc++/connection.h>

namespace tovra {

/// Disconnects when destroyed or replaced, so a slot that captures its owner never outlives it.
class ScopedConnection {
public:
    ScopedConnection() = default;
    // Implicit, so that `member_ = signal.connect(...)` reads as it does for a plain connection.
    ScopedConnection(sigc::connection connection) : connection_(std::move(connection)) {}
    ~ScopedConnection() { connection_.disconnect(); }
    ScopedConnection(ScopedConnection&& other) noexcept : connection_(std::exchange(other.connection_, {})) {}
    ScopedConnection& operator=(ScopedConnection&& other) noexcept {
        if (this != &other) {
            connection_.disconnect();
            connection_ = std::exchange(other.connection_, {});
        }
        return *this;
    }
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;

private:
    sigc::connection connection_;
};

}  // namespace tovra
