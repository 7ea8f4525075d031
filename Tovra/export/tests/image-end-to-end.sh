# image-end-to-end.sh - File ▸ Export To ▸ Image… in the real program, from the menu bar with the
# keyboard: the chooser takes a typed name, and the PNG written there decodes whole, as wide as
# the page at the screen’s scale, taller than the view it was laid out in, and not blank.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes" "$XDG_CONFIG_HOME/tovra"
{
  for part in First Second Third; do
    printf '# %s\n\n' "$part"
    for line in 1 2 3 4 5 6 7 8 9 10 11 12; do printf 'Line %s of the %s part, with words enough to fill it.\n\n' "$line" "$part"; done
  done
} >"$notes/Pages.md"
cat >"$XDG_CONFIG_HOME/tovra/settings.json" <<JSON
{"exportDestination": "ask", "afterExport": "nothing"}
JSON

e2e_open "$notes/Pages.md"
e2e_focus Pages.md

e2e_menu File "Export To" "Image…"
e2e_dialog
e2e_choose_path "$e2e_dialog_window" "$notes/Pages.png"
e2e_wait "Pages.png written" test -s "$notes/Pages.png"
size=$(identify -regard-warnings -format '%w %h' "$notes/Pages.png" 2>&1) || e2e_fail "the PNG does not decode: $size"
colours=$(identify -format "%k" "$notes/Pages.png")
[ "$colours" -gt 2 ] || e2e_fail "the PNG holds $colours colours: no text in it"
read -r width height <<<"$size"
scale=${GDK_SCALE:-1}
[ "$width" = $((900 * scale)) ] || e2e_fail "the PNG is $width pixels wide, not $((900 * scale))"
# Thirty-six paragraphs and three headings run well past the view's first 800 points.
[ "$height" -gt $((800 * scale)) ] || e2e_fail "the PNG is only $height pixels high"
[ -z "$(ls -A "$notes" | grep '^\.')" ] || e2e_fail "a hidden file stayed beside the export"
[ -z "$(windows DIALOG)" ] || e2e_fail "a dialog came up: the export failed"
e2e_quit
