// AISettingsPane.hpp - the settings window's AI tab: AI actions on or off, the provider with its
// address, key and model, the connection check, the folders kept away from AI and the folder of
// the user's own actions. A thin view over AISettingsModel.
#pragma once

#include <sigc++/connection.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class Box;
class Button;
class ComboBoxText;
class Entry;
class Image;
class Label;
class ListBox;
class MenuButton;
class PasswordEntry;
class Popover;
class Spinner;
class Switch;
class Widget;
class Window;
}  // namespace Gtk

namespace tovra {

class AISettingsModel;
class Defaults;
class GroupedForm;
struct AiServices;

class AISettingsPane final {
public:
    using Chosen = std::function<void(std::vector<std::filesystem::path>)>;
    struct Hooks {
        /// The window the folder chooser is modal on; none: no parent.
        std::function<Gtk::Window*()> window;
        /// Asks for folders to exclude; none: the desktop's chooser. `chosen` gets nothing
        /// when the user cancels.
        std::function<void(Chosen chosen)> chooseFolders;
        /// "Show Actions in File Manager"; none: the user's actions folder in the file manager.
        std::function<void()> showActions;
    };

    /// `defaults` and `services` outlive the pane.
    AISettingsPane(Defaults& defaults, AiServices& services, int width, Hooks hooks = {});
    ~AISettingsPane();
    AISettingsPane(const AISettingsPane&) = delete;
    AISettingsPane& operator=(const AISettingsPane&) = delete;

    /// The form; the widget tree owns it once placed.
    Gtk::Widget& widget();
    /// Saves a typed key: when a window closes and before the application ends.
    void saveKey();

    AISettingsModel& model() { return *model_; }

    // For tests.
    Gtk::Switch& enabledSwitch() const { return *switch_; }
    Gtk::Box& offerRow() const { return *offerRow_; }
    Gtk::Button& offerButton() const { return *offerButton_; }
    Gtk::MenuButton& providerButton() const { return *providerButton_; }
    /// The picker's entries by preset id, in order; an empty id for each separator.
    std::vector<std::string> pickerEntries() const;
    /// Chooses an entry of the picker as a click would.
    void pickProvider(const std::string& id);
    Gtk::Box& destinationRow() const { return *destination_; }
    Gtk::Label& badge() const { return *badge_; }
    Gtk::Box& addressRow() const { return *addressRow_; }
    Gtk::Entry& addressEntry() const { return *address_; }
    Gtk::Box& keyRow() const { return *keyRow_; }
    Gtk::PasswordEntry& keyEntry() const { return *key_; }
    Gtk::Box& modelRow() const { return *modelRow_; }
    Gtk::ComboBoxText& modelCombo() const { return *modelCombo_; }
    Gtk::Entry& modelEntry() const { return *modelEntry_; }
    Gtk::Label& statusLabel() const { return *status_; }
    Gtk::Spinner& spinner() const { return *spinner_; }
    Gtk::Button& checkButton() const { return *check_; }
    Gtk::Label& keyFooter() const { return *keyFooter_; }
    Gtk::ListBox& folderList() const { return *folders_; }
    Gtk::Button& addFolderButton() const { return *addFolder_; }
    Gtk::Button& removeButton() const { return *remove_; }
    /// Sections 2 to 4.
    std::vector<Gtk::Box*> dependentSections() const { return dependents_; }

private:
    void build();
    void buildIntro();
    void buildProvider();
    void buildFolders();
    void buildActions();
    void refresh();
    void refreshPicker();
    void refreshModelField();
    void refreshFolders();
    void addFolder();

    Hooks hooks_;
    std::shared_ptr<AISettingsModel> model_;
    std::unique_ptr<GroupedForm> form_;
    sigc::connection changes_;
    bool updating_ = false;

    Gtk::Switch* switch_ = nullptr;
    Gtk::Box* offerRow_ = nullptr;
    Gtk::Label* offerText_ = nullptr;
    Gtk::Button* offerButton_ = nullptr;
    Gtk::MenuButton* providerButton_ = nullptr;
    Gtk::Popover* providerPopover_ = nullptr;
    Gtk::Box* providerList_ = nullptr;
    std::vector<std::string> pickerIds_;
    Gtk::Box* destination_ = nullptr;
    Gtk::Image* destinationIcon_ = nullptr;
    Gtk::Label* destinationText_ = nullptr;
    Gtk::Label* badge_ = nullptr;
    Gtk::Box* addressRow_ = nullptr;
    Gtk::Entry* address_ = nullptr;
    Gtk::Box* keyRow_ = nullptr;
    Gtk::PasswordEntry* key_ = nullptr;
    Gtk::Box* modelRow_ = nullptr;
    Gtk::ComboBoxText* modelCombo_ = nullptr;
    Gtk::Entry* modelEntry_ = nullptr;
    std::vector<std::string> modelItems_;
    Gtk::Label* status_ = nullptr;
    Gtk::Spinner* spinner_ = nullptr;
    Gtk::Button* check_ = nullptr;
    Gtk::Label* keyFooter_ = nullptr;
    Gtk::ListBox* folders_ = nullptr;
    std::vector<std::string> folderRows_;
    Gtk::Button* addFolder_ = nullptr;
    Gtk::Button* remove_ = nullptr;
    std::vector<Gtk::Box*> dependents_;
};

}  // namespace tovra
