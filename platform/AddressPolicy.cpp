// AddressPolicy.cpp - global unicast only, after the special-purpose address registries.
#include "platform/AddressPolicy.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstring>

namespace tovra {
namespace {

// Decides which network addresses count as public web and turns host names into addresses that can
// be tested. PublicWeb picks the IPv4 or IPv6 rule by the socket address's family, and the IPv6
// rule hands embedded IPv4 addresses to the IPv4 rule, so one table of refused ranges governs
// both. SystemResolver and NetAddress only produce or print addresses; they apply no policy, so a
// caller must pass each result through allows() itself.
bool inRange4(const unsigned char* a, unsigned prefix, unsigned bits) {
    const std::uint32_t value = (std::uint32_t(a[0]) << 24) | (std::uint32_t(a[1]) << 16) | (std::uint32_t(a[2]) << 8) | a[3];
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t(0) << (32 - bits);
    return (value & mask) == (prefix & mask);
}

constexpr unsigned ip4(unsigned a, unsigned b, unsigned c, unsigned d) { return (a << 24) | (b << 16) | (c << 8) | d; }

bool zeros(const unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

class PublicWeb final : public AddressPolicy {
public:
    bool allows(const sockaddr* address) const override {
        if (address->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(address);
            // sin_addr is stored in network order, so its bytes can be read from first to last on
            // any host.
            return publicIPv4(reinterpret_cast<const unsigned char*>(&in->sin_addr));
        }
        if (address->sa_family == AF_INET6) {
            const auto* in = reinterpret_cast<const sockaddr_in6*>(address);
            return publicIPv6(in->sin6_addr.s6_addr);
        }
        return true;
    }
};

class SystemResolver final : public Resolver {
public:
    std::optional<std::vector<NetAddress>> resolve(const std::string& host) const override {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        // Without a socket type getaddrinfo would list the same address once for each type.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return std::nullopt;
        std::vector<NetAddress> out;
        for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
            if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
            // Keeps the copy below within address.storage.
            if (entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
            NetAddress address;
            std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
            out.push_back(address);
        }
        ::freeaddrinfo(list);
        // A lookup that gave only other families ends like a failed one, so a returned vector has
        // at least one address.
        if (out.empty()) return std::nullopt;
        return out;
    }
};

}  // namespace

std::string NetAddress::text() const {
    // Zero-filled, so another family gives an empty string; the size fits the longest text of
    // either family.
    char buffer[INET6_ADDRSTRLEN] = {};
    if (storage.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr, buffer, sizeof buffer);
    } else if (storage.ss_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_addr, buffer, sizeof buffer);
    }
    return buffer;
}

std::optional<NetAddress> NetAddress::parse(std::string_view text) {
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    NetAddress address;
    auto* in4 = reinterpret_cast<sockaddr_in*>(&address.storage);
    // The family is set only once the text has parsed. The port stays zero from the storage's
    // initialiser, so a caller that connects has to fill it in.
    if (::inet_pton(AF_INET, copy.c_str(), &in4->sin_addr) == 1) {
        in4->sin_family = AF_INET;
        return address;
    }
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
    if (::inet_pton(AF_INET6, copy.c_str(), &in6->sin6_addr) == 1) {
        in6->sin6_family = AF_INET6;
        return address;
    }
    return std::nullopt;
}

// Anything the table does not list passes, so a newly reserved range must be added here; the IPv6
// forms that embed an IPv4 address then follow it too.
bool AddressPolicy::publicIPv4(const unsigned char* a) {
    struct Range {
        unsigned prefix;
        unsigned bits;
    };
    static constexpr Range refused[] = {
        {ip4(0, 0, 0, 0), 8},        // this network
        {ip4(10, 0, 0, 0), 8},       // private
        {ip4(100, 64, 0, 0), 10},    // shared (carrier-grade NAT)
        {ip4(127, 0, 0, 0), 8},      // loopback
        {ip4(169, 254, 0, 0), 16},   // link-local
        {ip4(172, 16, 0, 0), 12},    // private
        {ip4(192, 0, 0, 0), 24},     // protocol assignments
        {ip4(192, 0, 2, 0), 24},     // documentation (TEST-NET-1)
        {ip4(192, 88, 99, 0), 24},   // former 6to4 relays
        {ip4(192, 168, 0, 0), 16},   // private
        {ip4(198, 18, 0, 0), 15},    // benchmarking
        {ip4(198, 51, 100, 0), 24},  // documentation (TEST-NET-2)
        {ip4(203, 0, 113, 0), 24},   // documentation (TEST-NET-3)
        {ip4(224, 0, 0, 0), 4},      // multicast
        {ip4(240, 0, 0, 0), 4},      // reserved, broadcast
    };
    for (const auto& range : refused)
        if (inRange4(a, range.prefix, range.bits)) return false;
    return true;
}

// The order matters: embedded forms are decided first, because the compatible and NAT64 forms lie
// outside 2000::/3 and the general test below would refuse them, while 6to4 lies inside and would
// pass unexamined.
bool AddressPolicy::publicIPv6(const unsigned char* a) {
    // Forms that carry an IPv4 address pass only when that address would.
    if (zeros(a, 10) && a[10] == 0xFF && a[11] == 0xFF) return false;  // IPv4-mapped
    if (zeros(a, 12)) return !zeros(a + 12, 4) && publicIPv4(a + 12);  // ::, ::1, IPv4-compatible
    static constexpr unsigned char nat64[12] = {0x00, 0x64, 0xFF, 0x9B};
    if (std::memcmp(a, nat64, 12) == 0) return publicIPv4(a + 12);
    // In the /48 layout the IPv4 address is split around byte 8, which is reserved, hence bytes 6,
    // 7, 9 and 10.
    if (a[0] == 0x00 && a[1] == 0x64 && a[2] == 0xFF && a[3] == 0x9B && a[4] == 0x00 && a[5] == 0x01) {
        // Local-use NAT64: the IPv4 address sits behind a /48 or a /96 prefix; both must pass.
        const unsigned char behind48[4] = {a[6], a[7], a[9], a[10]};
        return publicIPv4(behind48) && publicIPv4(a + 12);
    }
    if (a[0] == 0x20 && a[1] == 0x02) return publicIPv4(a + 2);  // 6to4
    // Must come before the 2001::/23 test, which contains this prefix and would refuse every
    // Teredo address. A client stored as 80 FF FF FE inverts to 127.0.0.1. The casts are needed
    // because ~ yields an int.
    if (a[0] == 0x20 && a[1] == 0x01 && a[2] == 0x00 && a[3] == 0x00) {
        // Teredo: the server's address, and the client's stored inverted.
        const unsigned char client[4] = {static_cast<unsigned char>(~a[12]), static_cast<unsigned char>(~a[13]),
                                         static_cast<unsigned char>(~a[14]), static_cast<unsigned char>(~a[15])};
        return publicIPv4(a + 4) && publicIPv4(client);
    }
    // Global unicast is 2000::/3; below it only the special-purpose blocks.
    if ((a[0] & 0xE0) != 0x20) return false;
    // Sixteen bits from the first two bytes and seven from the third: only 00 and 01 there share
    // those seven bits.
    if (a[0] == 0x20 && a[1] == 0x01 && a[2] < 0x02) return false;                // 2001::/23
    if (a[0] == 0x20 && a[1] == 0x01 && a[2] == 0x0D && a[3] == 0xB8) return false;  // documentation
    // This is 3fff::/20: a third byte below 0x10 has its upper four bits clear, so 3fff:fff:: is
    // refused and 3fff:1000:: is not.
    if (a[0] == 0x3F && a[1] == 0xFF && a[2] < 0x10) return false;                // documentation
    return true;
}

// The policy holds no state, so one instance, made on the first call, can serve all threads.
const AddressPolicy& AddressPolicy::publicWeb() {
    static const PublicWeb policy;
    return policy;
}

const Resolver& Resolver::system() {
    static const SystemResolver resolver;
    return resolver;
}

}  // namespace tovra
