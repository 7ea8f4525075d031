// FileVersion.cpp
#include "storage/FileVersion.hpp"

#include <nettle/sha2.h>
#include <sys/stat.h>

namespace tovra {

std::optional<FileVersion::Stat> FileVersion::stat(const std::filesystem::path& path) {
    struct ::stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    const auto since = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return Stat{static_cast<std::int64_t>(st.st_size), FileTime(since)};
}

std::optional<FileVersion> FileVersion::of(std::span<const std::uint8_t> data, const std::filesystem::path& path) {
    const auto attributes = stat(path);
    if (!attributes) return std::nullopt;
    return FileVersion{attributes->size, attributes->mtime, sha256(data)};
}

// Nettle rather than OpenSSL: as quick (both use the processor's SHA instructions), and already
// loaded at start by the libraries the program links, where libcrypto would be loaded for this
// alone.
FileVersion::Digest FileVersion::sha256(std::span<const std::uint8_t> data) {
    static_assert(std::tuple_size_v<Digest> == SHA256_DIGEST_SIZE);
    Digest digest{};
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, data.size(), data.data());
    sha256_digest(&context, digest.size(), digest.data());
    return digest;
}

}  // namespace tovra
