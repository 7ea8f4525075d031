# compare-end-to-end.sh - File ▸ Compare With in the real program, from the menu bar with the
# keyboard: File… compares A.md with B.md, whose rewrite by another program the review follows;
# after saves in two sessions the earlier versions are listed, and the older one is compared.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes"
printf 'one\ntwo\nthree\n' >"$notes/A.md"
printf 'one\nTWO\nthree\n' >"$notes/B.md"

# The review marks each line of the document that differs from the other text in its gutter, in
# this green: how many of its pixels the screen shows.
marked() {
  import -window root "$e2e_scratch/shot.png"
  convert "$e2e_scratch/shot.png" -fill black +opaque '#22bb22' -fill white -opaque '#22bb22' \
    -format '%[fx:round(mean*w*h)]' info:
}

e2e_open "$notes/A.md"
e2e_focus A.md
[ "$(marked)" -eq 0 ] || e2e_fail "marks before any comparison"

# The chooser of File… takes a typed path.
e2e_menu File "Compare With" "File…"
e2e_dialog
e2e_choose_path "$e2e_dialog_window" "$notes/B.md"
e2e_wait "the chooser closed" eval '[ -z "$(windows DIALOG)" ]'
e2e_wait "the review marks the changed line" eval '[ "$(marked)" -gt 0 ]'
one=$(marked)

# Another program rewrites B.md: three lines differ now.
printf 'ONE\nTWO\nTHREE\n' >"$notes/B.md.new"
mv "$notes/B.md.new" "$notes/B.md"
e2e_wait "the review follows B.md" eval '[ "$(marked)" -gt $((one * 2)) ]'
e2e_quit

# Two sessions, one save each of a line typed at the top: each save keeps the text the file had
# before it.
for word in first second; do
  e2e_open "$notes/A.md"
  e2e_focus A.md
  before=$(cat "$notes/A.md")
  xdotool type --delay 20 "$word"
  e2e_keys Return ctrl+s
  e2e_wait "the $word save" eval '[ "$(cat "$notes/A.md")" != "$before" ]'
  [ "$word" = second ] || e2e_quit
done

# Compare With lists both under its header, the newer first: the older, the file as it was at
# the start, differs from the text by both typed lines.
e2e_menu_to File "Compare With" "File…"
e2e_focus_key Down
e2e_focus_key Down
e2e_keys Return
e2e_wait "the review of the older version" eval '[ "$(marked)" -gt $((one * 3 / 2)) ]'

e2e_quit
echo "passed"
