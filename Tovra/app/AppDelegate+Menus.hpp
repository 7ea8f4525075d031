// AppDelegate+Menus.hpp - the delegate's menu state; private to app/.
#pragma once

#include <giomm/simpleaction.h>

#include <map>
#include <memory>
#include <string>

#include "app/AppDelegate.hpp"
#include "menus/AppCommands.hpp"

namespace tovra {

class CrashReports;

struct AppDelegate::Menus {
    Menus();
    ~Menus();

    std::unique_ptr<MenuBar> bar;
    AppCommands::ClosedDocuments closed;
    std::unique_ptr<AppCommands::FilesSync> files;
    std::unique_ptr<CrashReports> crash;
    std::map<std::string, Glib::RefPtr<Gio::SimpleAction>> actions;
};

}  // namespace tovra
