# cleanup-end-to-end.sh - Clean Up Unused Images… in the real program, from the menu bar with the
# keyboard: of a note's two images the one it names stays, the other goes to the user's Trash.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes/Notes/Trip.assets"
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9cc\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d\0\0\0\0IEND\xaeB`\x82' >"$notes/Notes/Trip.assets/a.png"
cp "$notes/Notes/Trip.assets/a.png" "$notes/Notes/Trip.assets/b.png"
printf '# Trip\n\n![](Trip.assets/a.png)\n' >"$notes/Notes/Trip.md"

trashed() { trash-list 2>/dev/null | grep -q "/Trip.assets/$1\$"; }

e2e_open "$notes/Notes/Trip.md"
e2e_focus Trip.md
e2e_menu Tools Images "Clean Up Unused Images…"
e2e_dialog
# Every image listed is ticked: Return (Move to Trash) moves what the list named.
e2e_keys Return
e2e_wait "b.png in the Trash" trashed b.png
e2e_wait "the list closed" eval '[ -z "$(windows DIALOG)" ]'
[ -f "$notes/Notes/Trip.assets/a.png" ] || e2e_fail "a.png, which the note names, is gone"
[ ! -e "$notes/Notes/Trip.assets/b.png" ] || e2e_fail "b.png is still there"
[ "$(trash-list | wc -l)" -eq 1 ] || e2e_fail "the Trash holds more than b.png: $(trash-list)"

e2e_quit
echo "passed"
