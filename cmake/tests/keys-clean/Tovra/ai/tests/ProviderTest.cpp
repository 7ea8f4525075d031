// Spells the keys out as text, so it depends on the stored names and not on constants.
TEST(Provider, ReadsTheStoredForm) { defaults.set("aiProvider", "custom"); EXPECT_EQ(defaults.string("aiParam.tone"), "Curt"); }
