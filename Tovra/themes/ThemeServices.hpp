// ThemeServices.hpp - the one-per-process theme objects, as the application hands them down to
// its windows.
#pragma once

namespace tovra {

class AbsentFonts;
class AppearanceService;
class ThemeLibrary;
class ThemeReload;
class UserThemes;

struct ThemeServices {
    ThemeLibrary& library;
    UserThemes& user;
    ThemeReload& reload;
    AppearanceService& appearance;
    const AbsentFonts& absentFonts;
};

}  // namespace tovra
