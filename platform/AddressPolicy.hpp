// AddressPolicy.hpp - which network addresses a download may reach, and the name lookup that
// feeds it. Both are injected, so tests can allow their loopback server and map names.
#pragma once

#include <sys/socket.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra {

/// A numeric address (IPv4 or IPv6) as the socket layer carries it.
struct NetAddress {
    sockaddr_storage storage{};

    const sockaddr* get() const noexcept { return reinterpret_cast<const sockaddr*>(&storage); }
    /// The numeric text ("203.0.113.5", "2001:db8::1"); empty for another family.
    std::string text() const;
    /// Parses a numeric IPv4 or IPv6 address (no brackets, no port).
    static std::optional<NetAddress> parse(std::string_view text);
};

class AddressPolicy {
public:
    virtual ~AddressPolicy() = default;
    /// True when a connection to `address` may be made. Addresses of other families than
    /// IPv4 and IPv6 pass: they are never network addresses.
    virtual bool allows(const sockaddr* address) const = 0;

    /// Only global unicast addresses of the public internet: no private, shared, loopback,
    /// link-local, site-local, documentation, benchmarking, multicast or reserved range, and no
    /// IPv6 form that carries such an IPv4 address (NAT64, 6to4, Teredo, IPv4-compatible).
    /// IPv4-mapped IPv6 addresses are refused whatever they carry.
    static const AddressPolicy& publicWeb();
    /// The IPv4 rule of publicWeb() on four bytes in network order.
    static bool publicIPv4(const unsigned char* bytes);
    /// The IPv6 rule of publicWeb() on sixteen bytes.
    static bool publicIPv6(const unsigned char* bytes);
};

class Resolver {
public:
    virtual ~Resolver() = default;
    /// The addresses of `host` (a name or a numeric address, without brackets); none when the
    /// lookup fails or gives nothing. May block.
    virtual std::optional<std::vector<NetAddress>> resolve(const std::string& host) const = 0;

    /// getaddrinfo: any family, stream sockets, no flags.
    static const Resolver& system();
};

}  // namespace tovra
