// DocumentUnlockTest.cpp - the alert of a refused edit on a locked or unwritable file, and
// clearing the immutable flag, on real files.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "SaveTestSupport.hpp"
#include "testing/FileFlags.hpp"

using namespace tovra;
using namespace tovra::test;

// Checks when a refused edit on a read-only document yields an alert, what the alert offers and
// what unlocking does to the file and the views. Permission bits do not bind root, so these checks
// run inside asUnprivileged, whose body returns 0 on success or the number of the step that
// failed. An alert counts as open from the moment askToUnlock returns an offer until
// unlockAnswered is called, and no second offer is made in between.
TEST(DocumentUnlock, AnUnwritableFileOffersOnlyADuplicateAndOneAlertAtATime) {
    DocumentHarness h;
    // Other users need to enter the folder, or the unprivileged body could not reach the files in
    // it.
    ASSERT_EQ(::chmod(h.files.path().c_str(), 0755), 0);
    const auto file = h.files.write("theirs.md", "text\n");
    const auto latin = h.files.write("latin.md", "caf\xe9\n");
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(latin.c_str(), 0444), 0);
    const int status = asUnprivileged([&] {
        auto doc = h.open(file);
        doc->addWindowController(std::make_shared<FakeView>());
        const auto offer = doc->askToUnlock(true);
        if (!offer || offer->canUnlock) return 1;
        if (offer->message != "You don’t have permission to edit “theirs.md”.") return 2;
        if (doc->askToUnlock(true)) return 3;  // the first alert is still shown
        doc->unlockAnswered();
        if (!doc->askToUnlock(true)) return 4;
        doc->unlockAnswered();
        if (doc->askToUnlock(false) || doc->askingToUnlock()) return 5;  // no window: nothing shown

        // In reading mode no alert is offered, although the file is still unwritable and no other
        // alert is open.
        doc->setReading(true);
        if (doc->askToUnlock(true)) return 6;
        // Unlocking would not make an unconfirmed legacy file writable either.
        auto legacy = h.open(latin);
        // The byte \xe9 before a newline is not valid UTF-8, so the file opens with its encoding
        // unconfirmed.
        if (legacy->encodingConfirmed() || legacy->askToUnlock(true)) return 7;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

TEST(DocumentUnlock, AFileWritableAgainOnlyRefreshesThePages) {
    DocumentHarness h;
    ASSERT_EQ(::chmod(h.files.path().c_str(), 0755), 0);
    const auto file = h.files.write("own.md", "text\n");
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    // Only a file's owner or root may change its mode. Run as root, the test gives the file to
    // 65534 so that the chmod inside the unprivileged body succeeds.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    }
    const int status = asUnprivileged([&] {
        auto doc = h.open(file);
        auto view = std::make_shared<FakeView>();
        doc->addWindowController(view);
        if (!doc->fileLocked()) return 1;
        if (::chmod(file.c_str(), 0644) != 0) return 2;
        // The file is looked at again on asking. It has become writable, so there is no offer, and
        // the attached view is told that readOnly is now false.
        if (doc->askToUnlock(true)) return 3;
        if (view->requests.empty() || view->requests.back().kind != "doc.readOnly" ||
            view->requests.back().payload["readOnly"] != false)
            return 4;
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(h.untitled()->askToUnlock(true)) << "an untitled document is never locked";
}

TEST(DocumentUnlock, AnImmutableFileOffersUnlockOnlyToWhoMayClearIt) {
    DocumentHarness h;
    ASSERT_EQ(::chmod(h.files.path().c_str(), 0755), 0);
    ImmutableFile locked(h.files.write("locked.md", "text\n"));
    if (!locked.set) GTEST_SKIP() << "the immutable flag cannot be set here (file system or privileges)";

    // Without the capability the flag cannot be cleared: the permission alert.
    const int status = asUnprivileged([&] {
        auto doc = h.open(locked.file);
        const auto offer = doc->askToUnlock(true);
        if (!offer || offer->canUnlock) return 1;
        // unlock returns an error when it fails, so a value here together with a file still locked
        // is the expected outcome.
        if (!doc->unlock() || !doc->fileLocked()) return 2;
        return 0;
    });
    EXPECT_EQ(status, 0);

    // Skipped only at this point, so that the unprivileged half above is checked whoever runs the
    // test.
    if (::geteuid() != 0) GTEST_SKIP() << "clearing the flag needs CAP_LINUX_IMMUTABLE";
    auto doc = h.open(locked.file);
    auto view = std::make_shared<FakeView>();
    doc->addWindowController(view);
    ASSERT_TRUE(doc->readOnly());
    const auto offer = doc->askToUnlock(true);
    ASSERT_TRUE(offer);
    EXPECT_TRUE(offer->canUnlock);
    EXPECT_EQ(offer->message, "The file “locked.md” is locked.");
    doc->unlockAnswered();
    // An empty result means success. The lock and read-only states must follow at once, without
    // the file being opened again.
    EXPECT_FALSE(doc->unlock());
    EXPECT_FALSE(doc->fileLocked());
    EXPECT_FALSE(doc->readOnly());
    // Asserted rather than expected, because back() on an empty list is undefined.
    ASSERT_FALSE(view->requests.empty());
    EXPECT_EQ(view->requests.back().kind, "doc.readOnly");
    EXPECT_EQ(view->requests.back().payload["readOnly"], false);
}
