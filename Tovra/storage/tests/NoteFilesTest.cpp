// NoteFilesTest.cpp - which names are notes.
#include <gtest/gtest.h>

#include "storage/NoteFiles.hpp"

using namespace tovra;

// Checks that isNoteName goes by the last extension, in either letter case, and wants at least one
// character before it: "..md" is a note and ".md" is not.
TEST(NoteFiles, NoteNames) {
    struct Case {
        const char* name;
        bool note;
    } cases[] = {
        {"a.md", true},       {"A.MD", true},      {"notes.markdown", true}, {"x.tar.md", true},
        {"..md", true},       {".hidden.md", true}, {".md", false},           {"a.", false},
        {"a", false},         {"a.md.bak", false}, {"a.png", false},         {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isNoteName(c.name), c.note);
    }
    // The set itself holds lower-case extensions without the dot.
    EXPECT_TRUE(noteExtensions().count("md"));
    EXPECT_FALSE(noteExtensions().count("MD"));
}
