// Shares one settings key as a public constant, so code outside the class can use it without
// repeating the text.
class ThemeReload {
public:
    static constexpr const char* kSourceKey = "TovraThemeSource";
};
