# pdf-end-to-end.sh - File ▸ Export To ▸ PDF… in the real program, by its shortcut: the PDF
# options come first, Continue goes on to the chooser, a typed name is where the paged PDF goes,
# one page for each top-level heading. Then File ▸ Print with "Print to File" chosen in GTK's
# print dialog prints the same pages. It runs in German, where the print system's file printer
# has a translated name.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"
source "$TOVRA_SOURCE_DIR/Tovra/export/tests/pdf-options.sh"

notes="$e2e_scratch/notes"
pdf_three_pages "$notes/Pages.md"

# GTK's own print dialog, as on an ordinary desktop, even where the machine looks like a sandbox.
cc -shared -fPIC -o "$e2e_scratch/no-sandbox.so" "$TOVRA_SOURCE_DIR/Tovra/testing/no-sandbox.c" -ldl
export LD_PRELOAD="$e2e_scratch/no-sandbox.so"
# The print dialog's file printer writes to the folder the program started in, under a
# translated name.
printed="$e2e_scratch/printed"
mkdir -p "$printed"
cd "$printed"

locales="$e2e_scratch/locales"
mkdir -p "$locales"
localedef -i de_DE -f UTF-8 "$locales/de_DE.UTF-8" 2>/dev/null || e2e_fail "localedef cannot build de_DE here"
export LOCPATH="$locales" LC_ALL=de_DE.UTF-8 LANGUAGE=de

e2e_open "$notes/Pages.md"
e2e_focus Pages.md

# Without --clearmodifiers: its restoring of the modifiers can swallow the chord's.
pdf_export_through_options "PDF-Optionen" "$notes/Exported.pdf" e2e_chord ctrl+alt+e
e2e_wait "Exported.pdf written" test -s "$notes/Exported.pdf"
pages=$(pdfinfo "$notes/Exported.pdf" | sed -n 's/^Pages: *//p')
[ "$pages" = 3 ] || e2e_fail "the PDF has $pages pages, not 3"
text=$(pdftotext "$notes/Exported.pdf" -)
for word in First Two Third; do
  grep -q "$word" <<<"$text" || e2e_fail "the PDF lacks $word: $text"
done
[ "$(pdftotext -f 2 -l 2 "$notes/Exported.pdf" - | grep -c Second)" = 1 ] || e2e_fail "Second is not on page 2"
[ -z "$(ls -A "$notes" | grep '^\.')" ] || e2e_fail "a hidden file stayed beside the export"

# Ctrl+P, "Print to File" chosen in the print dialog, Print: the same pages in a PDF.
e2e_focus Pages.md
e2e_keys ctrl+p
e2e_wait "the print dialog" eval 'dialog=$(xdotool search --onlyvisible --name "^Drucken$" 2>/dev/null | head -n 1); [ -n "$dialog" ]'
# The printers come in after the dialog shows: choose the file printer and press Print until the
# dialog takes it.
print_to_file() {
  xdotool search --onlyvisible --name '^Drucken$' >/dev/null 2>&1 || return 0
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  xdotool key Down space alt+d
  sleep 0.5
  ! xdotool search --onlyvisible --name '^Drucken$' >/dev/null 2>&1
}
e2e_wait "the print dialog printed" print_to_file
output=
e2e_wait "the printed PDF written" eval 'output=$(ls "$printed"/*.pdf 2>/dev/null | head -n 1); [ -n "$output" ] && pdfinfo "$output" >/dev/null 2>&1'
pages=$(pdfinfo "$output" | sed -n 's/^Pages: *//p')
[ "$pages" = 3 ] || e2e_fail "the printed PDF has $pages pages, not 3"
for page in 1 2 3; do
  [ "$(pdftotext -f $page -l $page "$output" -)" = "$(pdftotext -f $page -l $page "$notes/Exported.pdf" -)" ] ||
    e2e_fail "page $page printed differs from the export"
done
e2e_quit
