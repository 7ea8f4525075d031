// Compares the last call's kind with its literal text, so changing that text fails here.
TEST(Sync, Pulls) { EXPECT_EQ(page.last().kind, "doc.pull"); }
