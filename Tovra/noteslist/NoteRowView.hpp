// NoteRowView.hpp - one row of the notes column drawn as a single widget: a section title, or a
// note's title, date, text and folder over a hairline.
//
// A list of 20,000 notes binds a couple of hundred rows around the view and binds them again as
// it scrolls; one widget with fixed height and its own text layouts costs a fraction of a box of
// labels, which GTK would measure and lay out in full for every bind.
#pragma once

#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace tovra {

class NoteRowView {
public:
    /// The texts of a note row; `folder` empty for a note of the listed folder itself.
    struct Note {
        std::string title;
        std::string date;
        std::string body;
        std::string folder;
    };

    /// A new row widget, floating (the list item takes it).
    static GtkWidget* create();
    /// Whether `widget` is a row made by create().
    static bool is(GtkWidget* widget);
    /// Shows a section title; `height` is the row's fixed height.
    static void showHeader(GtkWidget* row, const std::string& title, int height);
    static void showNote(GtkWidget* row, const Note& note, int height);
    /// Shows or hides the hairline at the row's bottom.
    static void setSeparator(GtkWidget* row, bool shown);
    /// The texts the row shows now, in reading order, empty ones left out.
    static std::vector<std::string> texts(GtkWidget* row);
};

}  // namespace tovra
