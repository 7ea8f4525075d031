// The typed functions over the real core: arguments of every C form, results of every kind, and
// what plain and throwing functions do with a result that does not lift.
#include <gtest/gtest.h>

#include "Call.hpp"
#include "CoreApi.hpp"
#include "TovraCore/AiStream.hpp"
#include "TovraCore/CancelToken.hpp"
#include "TovraCore/CoreError.hpp"
#include "TovraCore/Functions.hpp"
#include "TovraCore/RopeMirror.hpp"

using namespace TovraCore;

TEST(Functions, CrossTheBoundaryBothWays) {
    // The bytes open with the UTF-8 byte order mark and end their lines with CRLF. The expected
    // text has neither, so decoding has to strip the mark and turn each CRLF into one line feed.
    const std::string file = "\xEF\xBB\xBFone\r\ntwo\r\n";
    const DecodedText decoded = decodeText({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()});
    EXPECT_EQ(decoded, (DecodedText{"one\ntwo\n", TextEncoding::utf8(), true, true, false}));
    // An argument with no bytes at all must decode to empty text instead of failing.
    EXPECT_EQ(decodeTextAs({}, TextEncoding::utf8()), (DecodedText{"", TextEncoding::utf8(), false, false, false}));
    EXPECT_EQ(quickNoteName(2024, 3, 7, 9, 5), "2024-03-07 09.05.md");
    // The result is a position in the list passed in: "b" matches "/n/b.md", the second entry,
    // hence 1.
    EXPECT_EQ(wikiFileIndex("b", "/n/a.md", {"/n/a.md", "/n/b.md"}), std::optional<std::uint32_t>(1));
    EXPECT_EQ(supportedExtensions().front(), "md");
    EXPECT_TRUE(isSupported("Note.MD"));
    EXPECT_EQ(frontMatterValues("---\ntitle: T\n---\nbody"), (std::map<std::string, std::string>{{"title", "T"}}));
    EXPECT_FALSE(aiShellEnvScript().empty());
    // Invalid UTF-8 in an argument is repaired rather than refused by the core.
    EXPECT_EQ(noteTitle("# a\xFF"), std::optional<std::string>("a\xEF\xBF\xBD"));
}

TEST(Functions, ThrowingFunctionPassesTheCoreErrorOn) {
    try {
        // "[]" is well-formed JSON but an array, so the refusal is about the shape of the
        // settings, not their syntax.
        workspaceSettings("[]");
        ADD_FAILURE() << "the settings were accepted";
    } catch (const CoreError& e) {
        ASSERT_TRUE(e.is<CoreError::InvalidWorkspace>());
        EXPECT_FALSE(e.as<CoreError::InvalidWorkspace>().message.empty());
    }
    // An empty object is enough: a setting it leaves out takes its default, here "Templates".
    const WorkspaceSettings settings = workspaceSettings("{}");
    EXPECT_EQ(settings.templates, "Templates");
}

namespace {
// A core whose workspace_settings and supported_extensions answer with a byte too many.
CoreBuffer paddedSettings(CoreBuffer text, CoreCallStatus* s) {
    CoreBuffer real = tovra_core_fn_func_workspace_settings(text, s);
    std::vector<std::uint8_t> bytes(real.data, real.data + real.len);
    // The real encoding stays whole in front of the extra zero, so reading the value succeeds and
    // the check for leftover bytes is what has to object.
    bytes.push_back(0);
    CoreCallStatus freeStatus{};
    // The core's buffer is given back here, which is why its bytes are copied out first and a new
    // buffer is returned in its place.
    ffi_tovra_core_buffer_free(real, &freeStatus);
    return TovraCore::detail::bufferFromBytes(bytes);
}
CoreBuffer paddedExtensions(CoreCallStatus* s) {
    CoreBuffer real = tovra_core_fn_func_supported_extensions(s);
    std::vector<std::uint8_t> bytes(real.data, real.data + real.len);
    bytes.push_back(0);
    CoreCallStatus freeStatus{};
    ffi_tovra_core_buffer_free(real, &freeStatus);
    return TovraCore::detail::bufferFromBytes(bytes);
}
}  // namespace

TEST(FunctionsDeathTest, ResultWithBytesLeftOver) {
    // Static, because setCoreApi() is given the table's address and the table must outlive the
    // calls made through it.
    static TovraCore::detail::CoreApi api = TovraCore::detail::realCoreApi();
    api.func_workspace_settings = &paddedSettings;
    api.func_supported_extensions = &paddedExtensions;
    TovraCore::detail::setCoreApi(&api);
    try {
        workspaceSettings("{}");
        ADD_FAILURE() << "the padded result was accepted";
    } catch (const CoreError&) {
        ADD_FAILURE() << "a CoreError instead of a fault";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "The buffer still has data after lifting its containing value");
    }
    // A plain function has no error to throw for a bad result, so it ends the process.
    // EXPECT_DEATH runs the call in a child process, and this one goes on to the reset below.
    EXPECT_DEATH(supportedExtensions(), "still has data");
    // Tests that run later in this process must not meet the padded table.
    TovraCore::detail::setCoreApi(nullptr);
}
