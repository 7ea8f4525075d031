// XlibMacrosOff.hpp - included last by a test header that includes Xlib: Xlib's macros would
// clash with the test framework's names, so they go at once. Without an include guard, as each
// such header needs it anew.
#undef None
#undef Bool
#undef Status
#undef True
#undef False
