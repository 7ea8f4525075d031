// DocumentCommandsTest.cpp - the Text Encoding menu's data and commands, and the enabled state
// and values of a document's commands, on real files.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "document/CommandStates.hpp"
#include "document/EncodingLabels.hpp"
#include "document/EncodingMenu.hpp"
#include "SaveTestSupport.hpp"

using namespace tovra;
using namespace tovra::test;
using TovraCore::TextEncoding;
namespace fs = std::filesystem;

namespace {

// The tests write this line to disk as Shift_JIS to get a document whose legacy encoding is
// recognised but not yet confirmed, which makes it read-only.
const std::string kJapaneseLine = "\u65e5\u672c\u8a9e\u306e\u6587\u7ae0\u3067\u3059\n";

std::vector<std::string> titlesOf(const std::vector<LegacyReading>& readings) {
    std::vector<std::string> titles;
    for (const auto& reading : readings) titles.push_back(reading.title);
    return titles;
}

}  // namespace

TEST(EncodingMenu, GroupsAndLookups) {
    const auto& menu = encodingMenu();
    // The menu is the encodings plus empty entries between groups: 34 entries less 6 empty ones
    // leaves the 28 of allEncodings(). Adding an encoding or a group changes these numbers
    // together.
    ASSERT_EQ(menu.size(), 34u);
    EXPECT_EQ(std::count(menu.begin(), menu.end(), std::nullopt), 6);
    const auto& all = allEncodings();
    ASSERT_EQ(all.size(), 28u);
    EXPECT_EQ(all.front(), TextEncoding::utf8());
    EXPECT_EQ(all[2], TextEncoding::latin1()) << "ISO-8859-1 is the Latin-1 case, not a legacy one";
    EXPECT_EQ(all.back(), TextEncoding::legacy("EUC-KR"));
    for (const auto& encoding : all)
        EXPECT_FALSE(encoding.is<TextEncoding::Utf16Le>() || encoding.is<TextEncoding::Utf16Be>());

    const auto gb18030 = TextEncoding::legacy("gb18030");
    // A label is accepted when it is listed or when it names the current encoding. The same
    // "gb18030" therefore gives a result with gb18030 as the current encoding and nothing with
    // UTF-8.
    EXPECT_EQ(encodingForMenuLabel("macintosh", TextEncoding::utf8()), TextEncoding::legacy("macintosh"));
    EXPECT_EQ(encodingForMenuLabel("gb18030", gb18030), gb18030) << "the current encoding, though not listed";
    EXPECT_EQ(encodingForMenuLabel("gb18030", TextEncoding::utf8()), std::nullopt);
    EXPECT_EQ(encodingForMenuLabel("UTF-16LE", TextEncoding::utf8()), std::nullopt);
}

// The guess passed in is Mac OS Roman although the bytes are Windows-1252, so its place at the
// head of the list can only come from the argument and not from how well it fits.
TEST(LegacyEncoding, ReadingsListTheGuessFirstThenValidLegacyEncodingsInOrder) {
    // The dash and the curly quotes exist in Windows-1252 but not as printable characters in ISO
    // Latin 1, so the two readings of these bytes differ even though both are offered.
    const auto bytes = iconvTo("Cr\u00e8me br\u00fbl\u00e9e \u2013 \u201cna\u00efve\u201d\n", "WINDOWS-1252");
    ASSERT_FALSE(bytes.empty());
    const auto readings = legacyReadings(bytesOf(bytes), TextEncoding::legacy("macintosh"));
    const auto titles = titlesOf(readings);
    ASSERT_GE(titles.size(), 3u);
    EXPECT_EQ(titles[0], "Western (Mac OS Roman)");
    EXPECT_EQ(titles[1], "Western (Windows Latin 1)");
    EXPECT_EQ(titles[2], "Western (ISO Latin 1)");
    EXPECT_EQ(readings[1].text, "Cr\u00e8me br\u00fbl\u00e9e \u2013 \u201cna\u00efve\u201d\n");
    EXPECT_NE(readings[0].text, readings[1].text);
    for (const auto& title : titles) EXPECT_EQ(title.find("Unicode"), std::string::npos) << title;
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Western (Mac OS Roman)"), 1) << "the guess only once";
    // Lead bytes followed by ASCII are not Shift_JIS: that reading is left out.
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Japanese (Shift JIS)"), 0);
}

// The preview shows at most three lines that are not empty. Lines with characters beyond ASCII are
// taken first, since only they show whether an encoding was read correctly.
TEST(LegacyEncoding, PreviewPrefersLinesBeyondAsciiAndCutsByCharacter) {
    std::string late;
    for (int line = 1; line <= 50; ++line)
        late += (line >= 40 && line <= 43 ? "l\u00e9" : "l") + std::to_string(line) + "\n";
    std::string accents;  // 500 characters of two code points each
    for (int i = 0; i < 500; ++i) accents += "e\u0301";

    // In the third case each character is "e" plus a combining accent, 1 + 2 = 3 bytes. The
    // expected cut after 120 characters is thus 360 bytes, and it must not part a letter from its
    // accent.
    const std::pair<std::string, std::string> cases[] = {
        {late, "l\u00e940\nl\u00e941\nl\u00e942"},
        {"\n\none\n\ntwo\nthree\nfour\n", "one\ntwo\nthree"},
        {accents + "\n", accents.substr(0, 120 * 3)},
        {"", ""},
    };
    for (const auto& [text, preview] : cases) EXPECT_EQ(legacyPreview(text), preview) << text.substr(0, 40);
}

TEST(DocumentCommands, StatesFollowTheDocument) {
    SaveHarness s;
    const auto lf = s.h.files.write("lf.md", "one\ntwo\n");
    // The byte order mark is written as a character of the text, because a UTF-16LE target already
    // names the byte order and adds no mark of its own.
    const auto utf16 = s.h.files.write("le.md", iconvTo("\ufeffcaf\u00e9\n", "UTF-16LE"));
    const auto mixed = s.h.files.write("mixed.md", "a\r\nb\n");
    const auto crlf = s.h.files.write("crlf.md", "a\r\nb\r\n");
    const auto sjis = s.h.files.write("sjis.md", iconvTo(kJapaneseLine, "SHIFT_JIS"));

    // Compares the whole struct, so a command that changes state by accident fails here even when
    // the case is about another one.
    auto check = [](MarkdownDocument& doc, DocumentCommandStates want) {
        EXPECT_EQ(commandStates(doc), want);
    };
    {
        SCOPED_TRACE("clean LF file");
        // The document is a temporary that lives until the end of this statement, which is long
        // enough for the check.
        check(*s.open(lf), {.convertToUTF8 = false, .reopenWithEncoding = true, .encodingLabel = "UTF-8",
                            .chooseLineEndings = true, .lineEndings = "lf", .revertToSaved = false,
                            .saveDocument = true});
    }
    {
        SCOPED_TRACE("little-endian UTF-16");
        auto doc = s.open(utf16);
        ASSERT_EQ(doc->encoding(), TextEncoding::utf16Le());
        check(*doc, {.convertToUTF8 = false, .reopenWithEncoding = true, .encodingLabel = "UTF-16LE",
                     .chooseLineEndings = true, .lineEndings = "lf", .revertToSaved = false, .saveDocument = true});
    }
    {
        SCOPED_TRACE("mixed and CR LF");
        EXPECT_EQ(commandStates(*s.open(mixed)).lineEndings, std::nullopt) << "no choice shown when mixed";
        EXPECT_EQ(commandStates(*s.open(crlf)).lineEndings, "crlf");
    }
    {
        SCOPED_TRACE("edited, then typed back");
        auto doc = s.open(lf);
        // Revision 1 inserts an "x" and revision 2 below takes it out again, so the text equals
        // the file once more. Revert and reopen are opposites throughout: one needs unsaved text,
        // the other must not have any.
        doc->applyChanges(delta(0, 1, 0, 0, "x"));
        auto states = commandStates(*doc);
        EXPECT_TRUE(states.revertToSaved);
        EXPECT_FALSE(states.reopenWithEncoding) << "unsaved text is never replaced by a reopen";
        doc->applyChanges(delta(1, 2, 0, 1, ""));
        states = commandStates(*doc);
        EXPECT_FALSE(states.revertToSaved) << "dirtiness by revision, not the edited flag";
        EXPECT_TRUE(states.reopenWithEncoding);
    }
    {
        SCOPED_TRACE("untitled");
        auto doc = s.untitled();
        doc->applyChanges(delta(0, 1, 0, 0, "x"));
        // Without a file there is nothing to reopen, revert to or rewrite with other line ends,
        // though the document has text. Saving stays available.
        check(*doc, {.convertToUTF8 = false, .reopenWithEncoding = false, .encodingLabel = "UTF-8",
                     .chooseLineEndings = false, .lineEndings = "lf", .revertToSaved = false,
                     .saveDocument = true});
    }
    {
        SCOPED_TRACE("unconfirmed legacy encoding");
        auto doc = s.open(sjis);
        ASSERT_EQ(doc->encoding(), TextEncoding::legacy("Shift_JIS"));
        // Until the encoding is confirmed the document cannot be saved or given other line ends,
        // but it can be converted to UTF-8 or reopened with another encoding.
        check(*doc, {.convertToUTF8 = true, .reopenWithEncoding = true, .encodingLabel = "Shift_JIS",
                     .chooseLineEndings = false, .lineEndings = "lf", .revertToSaved = false,
                     .saveDocument = false});
    }
    {
        SCOPED_TRACE("reading mode");
        auto doc = s.open(lf);
        doc->setReading(true);
        EXPECT_FALSE(commandStates(*doc).saveDocument);
        EXPECT_FALSE(commandStates(*doc).chooseLineEndings);
    }
}

TEST(DocumentCommands, ALockedFileDisablesSaveAndConvert) {
    // Threads do not survive fork: no journal store or file queue here.
    DocumentHarness h;
    // The unprivileged child must be able to pass through the directory to reach the file.
    ASSERT_EQ(::chmod(h.files.path().c_str(), 0755), 0);
    const auto file = h.files.write("locked.md", iconvTo(kJapaneseLine, "SHIFT_JIS"));
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    // Permission bits do not stop root, so the check runs without privileges. The test macros
    // would report failures only inside the child; a distinct return value tells the parent which
    // condition failed, and 0 means all held.
    const int status = asUnprivileged([&] {
        auto doc = h.open(file);
        if (!doc->fileLocked()) return 1;
        const auto states = commandStates(*doc);
        // The same Shift_JIS text in a writable file enables conversion, as the states test shows,
        // so false here is due to the lock.
        if (states.convertToUTF8) return 2;
        if (states.saveDocument) return 3;
        if (states.chooseLineEndings) return 4;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

TEST(DocumentCommands, LineEndingsSaveTheFileInTheChosenStyle) {
    SaveHarness s;
    const auto lf = s.h.files.write("lf.md", "a\nb\n");
    auto doc = s.open(lf);
    // The choice itself saves the file. run() gives back the failure, if any, so a false result is
    // a save that succeeded.
    EXPECT_FALSE(s.run([&](auto done) { doc->chooseLineEndings(true, std::move(done)); }));
    EXPECT_EQ(fileText(lf), "a\r\nb\r\n");
    EXPECT_TRUE(doc->crlf());
    EXPECT_FALSE(doc->isDocumentEdited());

    // The same style again, and any change to a read-only document: nothing runs.
    bool called = false;
    doc->chooseLineEndings(true, [&](auto) { called = true; });
    const auto legacy = s.h.files.write("sjis.md", iconvTo(kJapaneseLine, "SHIFT_JIS"));
    auto unconfirmed = s.open(legacy);
    // This file has LF ends, so CR LF would be a real change; it is the unconfirmed encoding that
    // stops it. The callback is not called in either case, so a caller cannot count on hearing
    // back.
    unconfirmed->chooseLineEndings(true, [&](auto) { called = true; });
    // Queued work gets its chance to run first; otherwise a callback that came late would go
    // unnoticed.
    s.h.drain();
    EXPECT_FALSE(called);
    EXPECT_FALSE(unconfirmed->crlf());
    EXPECT_EQ(fileText(legacy), iconvTo(kJapaneseLine, "SHIFT_JIS"));

    // Mixed ends become LF everywhere although the document already counted as LF.
    const auto mixed = s.h.files.write("mixed.md", "a\nb\r\nc\n");
    auto mixedDoc = s.open(mixed);
    ASSERT_TRUE(mixedDoc->mixed());
    ASSERT_FALSE(mixedDoc->crlf());
    // Only the CR LF after "b" has to change. The document is then no longer mixed, as it now
    // matches what was written.
    EXPECT_FALSE(s.run([&](auto done) { mixedDoc->chooseLineEndings(false, std::move(done)); }));
    EXPECT_EQ(fileText(mixed), "a\nb\nc\n");
    EXPECT_FALSE(mixedDoc->mixed());
}

TEST(DocumentCommands, AFileMadeWritableAgainUnlocksEveryPage) {
    DocumentHarness h;
    ASSERT_EQ(::chmod(h.files.path().c_str(), 0755), 0);
    const auto file = h.files.write("own.md", "text\n");
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    // Only the owner or root may change a file's mode. When the tests run as root the file has to
    // be handed over first, or the child's chmod below would fail and return 2.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);  // the user's own file
    }
    const int status = asUnprivileged([&] {
        auto doc = h.open(file);
        auto first = std::make_shared<FakeView>();
        auto second = std::make_shared<FakeView>();
        doc->addWindowController(first);
        doc->addWindowController(second);
        if (!doc->readOnly()) return 1;
        if (::chmod(file.c_str(), 0644) != 0) return 2;
        // The mode changed behind the document's back; this call makes it look at the file again
        // and tell the views.
        doc->syncReadOnly();
        if (doc->fileLocked() || doc->readOnly()) return 3;
        // Only the last message of each view counts: a page left with an older "read-only" message
        // would stay locked even though the document is not.
        for (const auto& view : {first, second})
            if (view->requests.empty() || view->requests.back().kind != "doc.readOnly" ||
                view->requests.back().payload["readOnly"] != false)
                return 4;
        return 0;
    });
    EXPECT_EQ(status, 0);
}
