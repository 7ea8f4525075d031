// A feature that reaches into another feature.
#include "document/MarkdownDocument.hpp"
#include "noteslist/NotesList.hpp"
