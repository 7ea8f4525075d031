// DocumentErrorTest.cpp - the document's messages come from the string tables, with the English
// texts as their identifiers; a failed write tells the user in those words, never in the system's.
#include <gtest/gtest.h>

#include <glib.h>

#include <cerrno>
#include <clocale>

#include "document/DocumentError.hpp"
#include "document/EncodingNames.hpp"
#include "document/SaveFailure.hpp"
#include "platform/PathNames.hpp"
#include "storage/AtomicFile.hpp"
#include "shell/Localization.hpp"
#include "testing/TestEnv.hpp"

using namespace tovra;
using namespace tovra::test;

// Both languages run in one process: each pass sets LANGUAGE and then builds the error and asks
// for its message while that setting holds. The expected sentences are spelled out in full, so a
// changed placeholder or a missing entry in a string table shows up as a mismatch.
TEST(DocumentError, MessagesAreLookedUpInTheInterfaceLanguage) {
    // gettext ignores LANGUAGE under the plain C locale.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C.UTF-8");
    Localization::init(TOVRA_TEST_LOCALE_DIR);
    struct Case {
        const char* language;
        std::string missing, readOnly, unencodable;
    } cases[] = {
        {"en", "The file is no longer at its location.",
         "This Japanese (Shift JIS) file is read-only. Choose Reopen With or Convert to UTF-8 in File \u25b8 Text "
         "Encoding to edit it.",
         "\u201c\u20ac\u201d can\u2019t be saved in Western (ISO Latin 1). Remove it, or choose File \u25b8 Text "
         "Encoding \u25b8 Convert to UTF-8."},
        {"de", "Die Datei ist nicht mehr an ihrem Ort.",
         "Diese Datei in Japanese (Shift JIS) ist schreibgesch\u00fctzt. W\u00e4hle \u201eErneut \u00f6ffnen "
         "mit\u201c oder \u201eIn UTF-8 umwandeln\u201c unter Ablage \u25b8 Textcodierung, um sie zu bearbeiten.",
         "\u201e\u20ac\u201c kann nicht in Western (ISO Latin 1) gesichert werden. Entferne es oder w\u00e4hle "
         "Ablage \u25b8 Textcodierung \u25b8 In UTF-8 umwandeln."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        EnvGuard language("LANGUAGE", c.language);
        EXPECT_EQ(DocumentError::missing().message(), c.missing);
        // The encoding title is an argument that goes into the sentence as it is. That is why the
        // German text still says "Japanese (Shift JIS)": only the words around it are looked up.
        EXPECT_EQ(DocumentError::readOnly("Japanese (Shift JIS)").message(), c.readOnly);
        EXPECT_EQ(DocumentError::unencodable("\u20ac", "Western (ISO Latin 1)").message(), c.unencodable);
    }
    // The locale belongs to the whole process, so later tests would inherit C.UTF-8 without this.
    // The checks above are EXPECTs, which do not return early on a mismatch, so a failed
    // comparison still gets here.
    std::setlocale(LC_ALL, before.c_str());
}

TEST(SaveFailure, AWriteErrorNamesTheFileInTheInterfaceLanguageWithTheSystemsReasonBelow) {
    // Copied into a string at once, because the buffer behind setlocale's result may be
    // overwritten by the next call.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C.UTF-8");
    Localization::init(TOVRA_TEST_LOCALE_DIR);
    struct Case {
        const char* language;
        std::filesystem::path file;
        std::string message;
        std::string encoding;  // the title of ISO-8859-1
    } cases[] = {
        {"en", "/notes/todo.md", "The document \u201ctodo.md\u201d could not be saved.", "Western (ISO Latin 1)"},
        // A name that is not UTF-8 reaches no label as it is.
        {"en", "/notes/caf\xe9.md", "The document \u201ccaf\ufffd.md\u201d could not be saved.", "Western (ISO Latin 1)"},
        {"de", "/notes/todo.md", "Das Dokument \u201etodo.md\u201c konnte nicht gesichert werden.",
         "Westeurop\u00e4isch (ISO Latin 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EnvGuard language("LANGUAGE", c.language);
        // The error carries a code, a folder and a phrase for the failed step. The checks below
        // let only the code through to the user, as the detail; neither the phrase nor the folder
        // may appear.
        const AtomicWriteError error{std::make_error_code(std::errc::permission_denied), c.file.parent_path(),
                                     "create temporary file in"};
        const auto failure = SaveFailure::from(error, c.file);
        EXPECT_EQ(failure.kind(), SaveFailure::Kind::write);
        EXPECT_EQ(failure.message(), c.message);
        // Compared with GLib's own text for the same code, so the test does not depend on how the
        // C library words it.
        EXPECT_EQ(failure.detail(), std::string(g_strerror(EACCES)));
        EXPECT_EQ(failure.reason(), failure.detail());
        EXPECT_TRUE(isValidUtf8(failure.message()));
        EXPECT_EQ(failure.message().find("create"), std::string::npos);
        EXPECT_EQ(failure.detail().find("/notes"), std::string::npos);
        EXPECT_EQ(encodingTitle(TovraCore::TextEncoding::legacy("ISO-8859-1")), c.encoding);
    }
    // A refusal of the document says it all in its message.
    const auto refused = SaveFailure::from(DocumentError::missing());
    EXPECT_TRUE(refused.detail().empty());
    // With an empty detail the reason falls back to the message; in the write failures above it
    // was the detail.
    EXPECT_EQ(refused.reason(), refused.message());
    std::setlocale(LC_ALL, before.c_str());
}
