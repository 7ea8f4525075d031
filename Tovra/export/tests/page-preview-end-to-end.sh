# page-preview-end-to-end.sh - File ▸ Page Preview in the real program, by its shortcut: a window
# titled "Page Preview" whose subtitle counts the note's three pages (the program's log names
# what the preview shows), and its Export PDF… button, the PDF options and the chooser answered
# with keys, writing a PDF of three pages.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"
source "$TOVRA_SOURCE_DIR/Tovra/export/tests/pdf-options.sh"
export G_MESSAGES_DEBUG=tovra

notes="$e2e_scratch/notes"
log="$e2e_scratch/run.log"
pdf_three_pages "$notes/Pages.md"

e2e_open "$notes/Pages.md"
e2e_focus Pages.md

# Without --clearmodifiers: its restoring of the modifiers can swallow the chord's.
e2e_opening "Page Preview" e2e_chord ctrl+alt+p
preview=$e2e_opened
e2e_wait "the preview of three pages" grep -qa "page preview: Pages · 3 pages;" "$log"

# Export PDF… is the last button of the title row, left of the window's own three.
eval "$(xdotool getwindowgeometry --shell "$preview")"
click_export_pdf() { xdotool mousemove --window "$preview" $((WIDTH - 197)) 26 click 1; }
pdf_export_through_options "PDF Options" "$notes/Exported.pdf" click_export_pdf
e2e_wait "Exported.pdf written" test -s "$notes/Exported.pdf"
pages=$(pdfinfo "$notes/Exported.pdf" | sed -n 's/^Pages: *//p')
[ "$pages" = 3 ] || e2e_fail "the PDF has $pages pages, not 3"
[ "$(pdftotext -f 3 -l 3 "$notes/Exported.pdf" - | grep -c Third)" = 1 ] || e2e_fail "Third is not on page 3"
e2e_quit
echo "passed"
