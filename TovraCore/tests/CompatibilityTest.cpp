// The compatibility check against cores of our own making: a wrong contract version, one wrong
// checksum, and many first calls at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Compatibility.hpp"
#include "CoreApi.hpp"
#include "TovraCore/Functions.hpp"

using namespace TovraCore;
using namespace TovraCore::detail;

namespace {

// Atomic because the first test reaches the check from eight threads. Each test sets it back to
// zero before it counts.
std::atomic<int> checkCalls{0};

// Each check export of the real core, counted.
std::uint32_t countedVersion() {
    ++checkCalls;
    return ffi_tovra_core_contract_version();
}
// Reports a contract version that the application does not expect, and counts like the real check
// so that the test can see where checking stopped.
std::uint32_t oldVersion() {
    ++checkCalls;
    return 29;
}
// One more than the real checksum is always different, even at the top of the range, where the
// cast wraps 65535 to 0.
std::uint16_t wrongTokenChecksum() {
    ++checkCalls;
    return static_cast<std::uint16_t>(tovra_core_checksum_constructor_canceltoken_new() + 1);
}
// The table holds plain function pointers, which cannot carry a name with them, so every export
// needs a counting function of its own. They are generated from the interface lists and so keep up
// with them.
#define COUNTED_FUNC(name, ...) \
    std::uint16_t counted_func_##name() { ++checkCalls; return tovra_core_checksum_func_##name(); }
#define COUNTED_METHOD(obj, Obj, name, ...) \
    std::uint16_t counted_method_##obj##_##name() { ++checkCalls; return tovra_core_checksum_method_##obj##_##name(); }
#define COUNTED_CTOR(obj, Obj, name, ...)                   \
    std::uint16_t counted_constructor_##obj##_##name() {   \
        ++checkCalls;                                        \
        return tovra_core_checksum_constructor_##obj##_##name(); \
    }
TOVRA_CORE_FUNCTIONS(COUNTED_FUNC)
TOVRA_CORE_METHODS(COUNTED_METHOD)
TOVRA_CORE_CONSTRUCTORS(COUNTED_CTOR)

CoreApi countingApi() {
    // Starts from the real table and replaces only the check entries, so the other exports still
    // reach the real core.
    CoreApi api = realCoreApi();
    api.contract_version = &countedVersion;
#define USE_FUNC(name, ...) api.checksum_func_##name = &counted_func_##name;
#define USE_METHOD(obj, Obj, name, ...) api.checksum_method_##obj##_##name = &counted_method_##obj##_##name;
#define USE_CTOR(obj, Obj, name, ...) api.checksum_constructor_##obj##_##name = &counted_constructor_##obj##_##name;
    TOVRA_CORE_FUNCTIONS(USE_FUNC)
    TOVRA_CORE_METHODS(USE_METHOD)
    TOVRA_CORE_CONSTRUCTORS(USE_CTOR)
    return api;
}

}  // namespace

// Eight threads ask for the first result at once. All must get the same answer from a single run
// of the check: one contract version and 71 checksums. A second run would push the count past 72.
TEST(Compatibility, MatchingCoreIsAskedOnceForAll72) {
    static const CoreApi api = countingApi();
    CompatibilityGate gate(api);
    checkCalls = 0;
    std::vector<std::thread> threads;
    std::atomic<int> compatible{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { compatible += gate.result() == InitializationResult::compatible; });
    for (auto& t : threads) t.join();
    EXPECT_EQ(compatible, 8);
    EXPECT_EQ(checkCalls, 72);
    // Later requests must be answered from the stored result without asking the core again.
    for (int i = 0; i < 1000; ++i) gate.result();
    EXPECT_EQ(checkCalls, 72);
}

// The version is checked before the checksums, so a wrong one ends the check after a single call.
// A wrong checksum is found only when its turn comes.
TEST(Compatibility, MismatchesStopAtTheirFirstDifference) {
    CoreApi old = countingApi();
    old.contract_version = &oldVersion;
    checkCalls = 0;
    EXPECT_EQ(checkCompatibility(old), InitializationResult::contractMismatch);
    EXPECT_EQ(checkCalls, 1);  // no checksum asked

    CoreApi token = countingApi();
    // This export is the last to be asked, so the count also proves that every check before it was
    // made.
    token.checksum_constructor_canceltoken_new = &wrongTokenChecksum;
    checkCalls = 0;
    EXPECT_EQ(checkCompatibility(token), InitializationResult::checksumMismatch);
    EXPECT_EQ(checkCalls, 72);  // the last export asked is the wrong one
}

// The functions called here have nothing to do with compatibility. That they stop the process
// shows that an ordinary first call triggers the check.
TEST(CompatibilityDeathTest, FirstCallStopsTheProcessOnAMismatch) {
    // A fresh process for each: the check runs once per process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The table has to be installed before the first call, because the result of the check then
    // holds for the rest of the process.
    EXPECT_DEATH(
        {
            static CoreApi api = countingApi();
            api.contract_version = &oldVersion;
            setCoreApi(&api);
            quickNoteName(2024, 1, 2, 3, 4);
        },
        "contract version does not match");
    // Here the version matches, so the process must get as far as the checksums and stop with the
    // other message.
    EXPECT_DEATH(
        {
            static CoreApi api = countingApi();
            api.checksum_constructor_canceltoken_new = &wrongTokenChecksum;
            setCoreApi(&api);
            isSupported("a.md");
        },
        "API checksum does not match");
}
