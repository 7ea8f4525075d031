// PandocAlert.cpp - the alert shown when pandoc is nowhere to be found.
#include <gtkmm.h>

#include "export/Pandoc.hpp"
#include "platform/DesktopOpen.hpp"
#include "shell/Localization.hpp"
#include "ui/Alert.hpp"

namespace tovra::Pandoc {

// Builds a two-button alert whose handler opens the installation page only for kGet, the default
// response, so Cancel or another way of closing it does nothing. The alert is set to close with
// its parent only when there is one.
void missing(Gtk::Window* parent) {
    constexpr int kGet = 1;
    AlertOptions options;
    options.message = Localization::title("Pandoc isn’t installed.");
    options.detail = Localization::title("Install Pandoc to use this format.");
    options.buttons = {{Localization::title("Get Pandoc"), kGet}, {Localization::title("Cancel"), Gtk::ResponseType::CANCEL}};
    options.defaultResponse = kGet;
    options.parent = parent;
    options.closesWithParent = parent != nullptr;
    showAlert(options, [](int response) {
        if (response == kGet) openAddress(kInstallPage);
    });
}

}  // namespace tovra::Pandoc
