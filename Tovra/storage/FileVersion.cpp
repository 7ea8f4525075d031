// FileVersion.cpp
#include "storage/FileVersion.hpp"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <stdexcept>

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

FileVersion::Digest FileVersion::sha256(std::span<const std::uint8_t> data) {
    Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size())
        throw std::runtime_error("SHA-256 is not available from libcrypto");
    return digest;
}

}  // namespace tovra
