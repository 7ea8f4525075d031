/*
 * Reads the pinned folders from the settings under one file-local key, with an empty list when
 * nothing is stored.
 */
namespace {
constexpr const char* kPinnedFolders = "pinnedFolders";
}
std::vector<fs::path> PinnedFolders::all() const { return paths(defaults_.stringArray(kPinnedFolders).value_or({})); }
