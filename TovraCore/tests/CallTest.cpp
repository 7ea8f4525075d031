// Call statuses, the two error types and the handle map of the application side.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "AsyncCall.hpp"
#include "Call.hpp"
#include "HandleMap.hpp"

using namespace TovraCore;
using detail::BridgeError;
using Kind = BridgeError::Kind;

namespace {

// Packs a code and its error bytes into a status like one an export fills in.
CoreCallStatus status(std::int8_t code, const std::vector<std::uint8_t>& error) {
    return CoreCallStatus{code, detail::bufferFromBytes(error)};
}

// What checkCallStatus makes of a status: "" on return, else the thrown description.
std::string outcome(CoreCallStatus s, detail::ErrorHandler handler) {
    // The prefix records which of the two error types was thrown, so one string comparison checks
    // both the type and the text.
    try {
        detail::checkCallStatus(s, handler);
        return "";
    } catch (const CoreError& e) {
        return std::string("CoreError ") + e.what();
    } catch (const BridgeError& e) {
        return std::string("BridgeError ") + e.what();
    }
}

}  // namespace

TEST(CallStatus, EachCodeReturnsOrThrows) {
    // A fault carries the bytes of its text alone, without a tag or a length in front.
    const std::string message = "unexpected byte for Boolean";
    struct Case {
        const char* name;
        CoreCallStatus status;
        detail::ErrorHandler handler;
        std::string want;
    };
    // An error starts with its case number, counted from 1, in four bytes with the highest first.
    // In the first error row, 1 is RevisionMismatch, followed by two eight-byte numbers, 3 and 5.
    // Case 7 is past the last of the six. Case 2 has no payload, so the fifth byte in its row is
    // one too many.
    const Case cases[] = {
        {"success", CoreCallStatus{}, &detail::liftCoreError, ""},
        {"core error", status(1, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 5}),
         &detail::liftCoreError, "CoreError TovraCore.CoreError.RevisionMismatch(base: 3, mirror: 5)"},
        {"unknown error case", status(1, {0, 0, 0, 7}), &detail::liftCoreError,
         "BridgeError Raw enum value doesn't match any cases"},
        {"error with a byte too many", status(1, {0, 0, 0, 2, 0}), &detail::liftCoreError,
         "BridgeError The buffer still has data after lifting its containing value"},
        {"error without a handler", status(1, {0, 0, 0, 2}), nullptr,
         "BridgeError CALL_ERROR but no errorClass specified"},
        {"fault", status(2, std::vector<std::uint8_t>(message.begin(), message.end())), nullptr,
         "BridgeError " + message},
        {"fault without text", status(2, {}), nullptr, "BridgeError The core failed without saying why"},
        {"code 4", CoreCallStatus{4, {}}, nullptr, "BridgeError Unexpected call status code from the core"},
        {"code -1", CoreCallStatus{-1, {}}, nullptr, "BridgeError Unexpected call status code from the core"},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since all rows share the same check.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(c.status, c.handler), c.want);
    }
}

// Code 3 ends the process, where the other failing codes in the table throw. It needs a death
// test, which runs the check in a child process and looks for the text in its standard error.
TEST(CallStatusDeathTest, CancelledStopsTheProcess) {
    CoreCallStatus cancelled{3, {}};
    EXPECT_DEATH(detail::checkCallStatus(cancelled, nullptr), "Cancellation not supported yet");
}

TEST(CoreErrorType, RendersEqualsAndHashes) {
    EXPECT_STREQ(CoreError(CoreError::InvalidQuery{"abc"}).what(), "TovraCore.CoreError.InvalidQuery(message: \"abc\")");
    EXPECT_STREQ(CoreError(CoreError::Cancelled{}).what(), "TovraCore.CoreError.Cancelled");
    // The message holds a quote, a backslash and a line break, and each comes out as a
    // two-character escape.
    EXPECT_STREQ(CoreError(CoreError::InvalidWorkspace{"a\"b\\\n"}).what(),
                 "TovraCore.CoreError.InvalidWorkspace(message: \"a\\\"b\\\\\\n\")");
    // The same text in two different cases must not compare equal, so equality has to look at the
    // case as well as the payload.
    EXPECT_NE(CoreError(CoreError::InvalidQuery{"m"}), CoreError(CoreError::InvalidWorkspace{"m"}));
    EXPECT_NE(CoreError(CoreError::RevisionMismatch{1, 2}), CoreError(CoreError::RevisionMismatch{1, 3}));
    EXPECT_EQ(CoreError(CoreError::RevisionMismatch{1, 2}), CoreError(CoreError::RevisionMismatch{1, 2}));
    const std::hash<CoreError> hash;
    // Only equal values are compared by hash, since unequal ones are allowed to collide.
    EXPECT_EQ(hash(CoreError(CoreError::InvalidQuery{"m"})), hash(CoreError(CoreError::InvalidQuery{"m"})));
}

// Follows the numbering through a removal: after 1, 3 and 5, taking out 3 does not free its
// number, and the next value gets 7.
TEST(HandleMapTest, GivesOutOddHandlesOnce) {
    detail::HandleMap<std::string> map;
    EXPECT_EQ(map.insert("a"), 1u);
    EXPECT_EQ(map.insert("b"), 3u);
    EXPECT_EQ(map.insert("c"), 5u);
    EXPECT_EQ(map.remove(3), "b");
    EXPECT_EQ(map.insert("d"), 7u);
    // Handle 3 was given out but already taken back, while 2 is even and was never given out. Both
    // must fail in the same way.
    for (std::uint64_t stale : {3u, 2u}) {
        try {
            map.remove(stale);
            ADD_FAILURE() << "handle " << stale << " was removed";
        } catch (const BridgeError& e) {
            EXPECT_EQ(e.kind(), Kind::unexpectedStaleHandle);
        }
    }
    // Four values went in and one came out. The failed removals must not have changed the count.
    EXPECT_EQ(map.size(), 3u);
}

TEST(FutureCallback, UnknownHandlePrintsALineAndResumesNothing) {
    // Compared with the size afterwards instead of with zero, because the map is shared by the
    // whole process.
    const auto before = detail::continuationHandleMap().size();
    testing::internal::CaptureStdout();
    // An even number cannot be a handle from the map, so no waiting call can be resumed by
    // mistake.
    detail::futureContinuationCallback(2, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("invalid handle"), std::string::npos);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    EXPECT_EQ(detail::continuationHandleMap().size(), before);
}
