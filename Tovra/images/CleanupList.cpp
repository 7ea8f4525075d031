// CleanupList.cpp
#include "images/CleanupList.hpp"

#include <gtkmm.h>
#include <sys/stat.h>

#include "platform/PathNames.hpp"

namespace tovra::CleanupList {
namespace {

/// The image itself, or the icon of its type when it cannot be loaded.
Gtk::Widget* thumbnail(const std::filesystem::path& file) {
    // A file that is missing, damaged or in a format GDK cannot read throws Glib::Error. The empty
    // handler lets control fall through to the icon below, so a row always gets some widget.
    try {
        auto texture = Gdk::Texture::create_from_file(Gio::File::create_for_path(file.native()));
        auto* picture = Gtk::make_managed<Gtk::Picture>(texture);
        // Without this the picture would ask for the image's full size. With CONTAIN the
        // proportions are kept: 640 by 320 is drawn as 32 by 16 in the 32 pixel square.
        picture->set_can_shrink(true);
        picture->set_content_fit(Gtk::ContentFit::CONTAIN);
        picture->set_size_request(kThumbnail, kThumbnail);
        return picture;
    } catch (const Glib::Error&) {
    }
    // No data is passed, so the guess rests on the file name alone and works for a file that
    // cannot be read.
    gchar* type = g_content_type_guess(file.c_str(), nullptr, 0, nullptr);
    GIcon* icon = g_content_type_get_icon(type);
    g_free(type);
    // Glib::wrap takes over the reference that g_content_type_get_icon returned, so the icon is
    // not released here.
    auto* image = Gtk::make_managed<Gtk::Image>(Glib::wrap(icon));
    image->set_pixel_size(kThumbnail);
    image->set_size_request(kThumbnail, kThumbnail);
    return image;
}

// A file that cannot be examined shows as zero bytes instead of failing the list.
std::string sizeOf(const std::filesystem::path& file) {
    struct stat values {};
    const goffset size = ::stat(file.c_str(), &values) == 0 ? values.st_size : 0;
    gchar* text = g_format_size(static_cast<guint64>(size));
    std::string out = text;
    g_free(text);
    return out;
}

Gtk::Widget* row(const std::shared_ptr<CleanupChoice>& choice, const std::filesystem::path& file) {
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    label->set_valign(Gtk::Align::CENTER);
    label->append(*thumbnail(file));
    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    text->set_valign(Gtk::Align::CENTER);
    auto* name = Gtk::make_managed<Gtk::Label>(displayBaseName(file));
    name->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    name->set_single_line_mode(true);
    name->set_xalign(0);
    auto* size = Gtk::make_managed<Gtk::Label>(sizeOf(file));
    size->set_xalign(0);
    size->add_css_class("caption");
    size->add_css_class("dim-label");
    text->append(*name);
    text->append(*size);
    label->append(*text);

    auto* box = Gtk::make_managed<Gtk::CheckButton>();
    // The picture and both texts become the check button's own child, so a click on them toggles
    // the box as well.
    gtk_check_button_set_child(box->gobj(), GTK_WIDGET(label->gobj()));
    // Set before the handler is connected, so building the row never writes to the choice.
    box->set_active(choice->chosen.contains(file));
    // The weak pointer keeps the widgets from holding the choice alive; once it is gone, a toggle
    // does nothing. The raw box pointer is good for as long as the handler can run, since the
    // signal is the box's own.
    box->signal_toggled().connect([box, file, weak = std::weak_ptr(choice)] {
        const auto choice = weak.lock();
        if (!choice) return;
        if (box->get_active())
            choice->chosen.insert(file);
        else
            choice->chosen.erase(file);
    });
    return box;
}

}  // namespace

Gtk::Widget* make(const std::shared_ptr<CleanupChoice>& choice) {
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    rows->set_halign(Gtk::Align::FILL);
    // These 4 above and 4 below are the 8 that height() adds to the rows.
    rows->set_margin_top(4);
    rows->set_margin_bottom(4);
    for (const auto& file : choice->files) rows->append(*row(choice, file));

    auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
    scrolled->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // Three files give 3 * 40 + 8 = 128; six would give 248 and are held at 240, so the list
    // scrolls from there on.
    scrolled->set_size_request(kWidth, height(choice->files.size()));
    scrolled->set_child(*rows);
    return scrolled;
}

}  // namespace tovra::CleanupList
