// WelcomeSetup.hpp - the set-up page of a service or a model server found on this computer: its
// address, the API key and the model, and notes on where the text and the key go.
#pragma once

#include <glibmm/refptr.h>
#include <sigc++/connection.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/AIProvider.hpp"

namespace Gtk {
class Box;
class DropDown;
class Entry;
class Label;
class LinkButton;
class PasswordEntry;
class StringList;
class Widget;
}  // namespace Gtk

namespace tovra {

class ProviderFlow;
class WelcomeModel;

/// Holds no state of its own: it shows the model and writes its address, key and model. Main
/// thread only.
class WelcomeSetup final {
public:
    explicit WelcomeSetup(std::shared_ptr<WelcomeModel> model);
    ~WelcomeSetup();
    WelcomeSetup(const WelcomeSetup&) = delete;
    WelcomeSetup& operator=(const WelcomeSetup&) = delete;

    /// The widget tree owns it.
    Gtk::Widget& widget();
    ProviderFlow& flow() { return *flow_; }
    /// Puts the keyboard in the first field shown; once the page is in its window.
    void focus();

    /// The https address of the page where a service's API keys are made; none for the others.
    static std::optional<std::string> keyPage(std::string_view id);
    /// The address field's placeholder when the preset has no address of its own.
    static constexpr const char* kExampleAddress = "https://api.example.com/v1";

    const AIProvider::Preset& preset() const { return preset_; }
    Gtk::Widget& addressRow() { return *addressRow_; }
    Gtk::Widget& keyRow() { return *keyRow_; }
    Gtk::Entry& address() { return *address_; }
    Gtk::PasswordEntry& key() { return *key_; }
    Gtk::DropDown& models() { return *models_; }
    /// What the model row shows: "picker", "listing", or the hint's text.
    std::string modelState() const;
    /// The notes' texts, top to bottom.
    std::vector<std::string> notes() const;
    /// The link to the key page; null while none shows.
    Gtk::LinkButton* link() const { return link_; }

private:
    void update();
    void updateModels();
    void updateNotes();

    std::shared_ptr<WelcomeModel> model_;
    AIProvider::Preset preset_;
    std::unique_ptr<ProviderFlow> flow_;
    Gtk::Box* page_ = nullptr;
    Gtk::Widget* addressRow_ = nullptr;
    Gtk::Widget* keyRow_ = nullptr;
    Gtk::Entry* address_ = nullptr;
    Gtk::PasswordEntry* key_ = nullptr;
    Gtk::Box* picker_ = nullptr;
    Gtk::DropDown* models_ = nullptr;
    Glib::RefPtr<Gtk::StringList> listed_;
    std::vector<std::string> listedModels_;
    Gtk::Box* listing_ = nullptr;
    Gtk::Label* hint_ = nullptr;
    Gtk::Box* notes_ = nullptr;
    Gtk::LinkButton* link_ = nullptr;
    bool updating_ = false;
    sigc::connection changes_;
};

}  // namespace tovra
