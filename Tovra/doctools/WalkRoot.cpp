// WalkRoot.cpp
#include "doctools/WalkRoot.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "doctools/CheckFailure.hpp"
#include "platform/PathNames.hpp"

namespace tovra {

// Checks a folder and opens it, returning the descriptor together with the cleaned path.
WalkRoot WalkRoot::open(const std::filesystem::path& root) {
    struct ::stat st {};
    // Comes first so that a missing folder is reported with its own `errno`.
    if (::stat(root.c_str(), &st) != 0) throw std::system_error(errno, std::generic_category(), root.string());
    WalkRoot out;
    // Normalising keeps a final slash: "/a/b/../c/" becomes "/a/c/", and the loop makes it "/a/c".
    // The root "/" stays.
    out.path = root.lexically_normal().string();
    while (out.path.size() > 1 && out.path.back() == '/') out.path.pop_back();
    out.fd = UniqueFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!S_ISDIR(st.st_mode) || ::access(root.c_str(), R_OK) != 0 || !out.fd || !isValidUtf8(out.path))
        throw CheckFailure(CheckFailure::Case::unreadable);
    return out;
}

}  // namespace tovra
