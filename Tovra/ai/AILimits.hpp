// AILimits.hpp - how long the local assistants and servers may take. Tests shorten them.
#pragma once

#include <chrono>

namespace tovra {

struct AILimits {
    /// An assistant's answer to one request.
    std::chrono::milliseconds run{120'000};
    /// After a time limit: the end is reported by then even when a pipe is still held open.
    std::chrono::milliseconds guard{5'000};
    /// Between SIGTERM and SIGKILL when a run is stopped.
    std::chrono::milliseconds killDelay{2'000};
    /// The login shell's dump of its environment.
    std::chrono::milliseconds shell{10'000};
    /// An assistant's sign-in status and model list.
    std::chrono::milliseconds status{15'000};
    /// A local server's model list.
    std::chrono::milliseconds server{3'000};
};

}  // namespace tovra
