// AddressPolicyTest.cpp - the public-web rule over a table of numeric addresses.
#include <gtest/gtest.h>

#include "platform/AddressPolicy.hpp"

using namespace tovra;

TEST(AddressPolicy, PublicWebAllowsOnlyGlobalUnicast) {
    struct Case {
        const char* address;
        bool allowed;
    };
    const Case cases[] = {
        // The ranges every download refuses.
        {"10.1.2.3", false}, {"172.31.255.255", false}, {"192.168.0.1", false}, {"169.254.1.1", false},
        {"100.64.0.1", false}, {"0.0.0.0", false}, {"127.0.0.1", false}, {"::1", false}, {"::", false},
        {"fe80::1", false}, {"fc00::1", false}, {"fd12:3456::1", false}, {"::ffff:203.0.113.5", false},
        {"::ffff:8.8.8.8", false},
        // Public neighbours of those ranges.
        {"172.32.0.1", true}, {"100.128.0.1", true}, {"8.8.8.8", true}, {"2606:4700::1111", true},
        // The ranges added to them.
        {"192.0.0.8", false}, {"192.0.2.1", false}, {"198.51.100.7", false}, {"203.0.113.5", false},
        {"198.18.0.1", false}, {"198.19.255.255", false}, {"192.88.99.1", false}, {"224.0.0.1", false},
        {"239.255.255.250", false}, {"240.0.0.1", false}, {"255.255.255.255", false},
        {"fec0::1", false}, {"ff02::1", false}, {"ff0e::1", false}, {"2001:db8::1", false}, {"3fff::1", false},
        {"2001:2::1", false}, {"100::1", false},
        // IPv4 carried in IPv6: the carried address decides.
        {"64:ff9b::a00:1", false}, {"64:ff9b::808:808", true},                    // NAT64
        {"64:ff9b:1::a00:1", false}, {"64:ff9b:1:808:8:800:808:808", true},     // local-use NAT64
        {"2002:c0a8:101::1", false}, {"2002:808:808::1", true},                  // 6to4
        {"2001:0:808:808::f5ff:fefe", false}, {"2001:0:808:808::f7f7:f7f7", true},  // Teredo: 10.0.1.1, 8.8.8.8
        {"2001:0:a00:1::f7f7:f7f7", false},                                       // Teredo server private
        {"::a00:1", false}, {"::808:808", true},                                  // IPv4-compatible
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const auto address = NetAddress::parse(c.address);
        ASSERT_TRUE(address);
        EXPECT_EQ(AddressPolicy::publicWeb().allows(address->get()), c.allowed);
    }
}
