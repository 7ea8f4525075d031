// DocumentErrorTest.cpp - the document's messages come from the string tables, with the English
// texts as their identifiers.
#include <gtest/gtest.h>

#include <clocale>

#include "document/DocumentError.hpp"
#include "shell/Localization.hpp"
#include "testing/TestEnv.hpp"

using namespace tovra;
using namespace tovra::test;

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
        EXPECT_EQ(DocumentError::readOnly("Japanese (Shift JIS)").message(), c.readOnly);
        EXPECT_EQ(DocumentError::unencodable("\u20ac", "Western (ISO Latin 1)").message(), c.unencodable);
    }
    std::setlocale(LC_ALL, before.c_str());
}
