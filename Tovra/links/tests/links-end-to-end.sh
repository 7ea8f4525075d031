# links-end-to-end.sh - File ▸ Move To… in the real program, from the menu bar with the keyboard:
# the open note gets a new name, and the closed notes that linked to it link to the new name on
# disk, while the old name is found nowhere; Undo with the file list focused brings every file
# back byte for byte, by its key and from the menu bar, as Redo takes the move again.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes/sub"
printf '# Trip\n\nThe trip note.\n' >"$notes/Trip.md"
printf '[trip](Trip.md) and [[Trip]]\n' >"$notes/plan.md"
printf 'See [the trip](../Trip.md#top).\n' >"$notes/sub/journal.md"
printf '[t](<Trip.md>)\r\n' >"$notes/crlf.md"
printf '`[trip](Trip.md)` stays in code\n' >"$notes/code.md"
for i in 1 2 3 4 5 6 7; do printf 'note %s, no links\n' "$i" >"$notes/other$i.md"; done
cp -r "$notes" "$e2e_scratch/before"
digests() { (cd "$1" && find . -type f -exec sha256sum {} + | sort); }

e2e_open "$notes/Trip.md"
e2e_focus Trip.md

e2e_move_to "$notes/Journey.md"
e2e_wait "the links followed" grep -q 'Journey' "$notes/sub/journal.md"

expect() {
  [ "$(cat "$notes/$1")" = "$2" ] || e2e_fail "$1 holds: $(cat "$notes/$1")"
}
expect plan.md '[trip](Journey.md) and [[Journey]]'
expect sub/journal.md 'See [the trip](../Journey.md#top).'
[ "$(od -An -c "$notes/crlf.md" | tr -s ' ')" = "$(printf '[t](<Journey.md>)\r\n' | od -An -c | tr -s ' ')" ] || e2e_fail "crlf.md lost its line ending"
expect code.md '`[trip](Trip.md)` stays in code'
[ ! -e "$notes/Trip.md" ] || e2e_fail "Trip.md is still there"
old=$(grep -rlE 'Trip\.md|\[\[Trip' "$notes" | grep -v '/code.md$' || true)
[ -z "$old" ] || e2e_fail "links to the old name remain in $old"
diff -r -x 'Journey.md' -x 'Trip.md' -x plan.md -x journal.md -x crlf.md "$e2e_scratch/before" "$notes" >/dev/null \
  || e2e_fail "other files changed"
moved=$(digests "$notes")

# The file list takes the keyboard (a click on its folder's header row, then Down to a row), and
# Edit ▸ Undo's key undoes the move there rather than in the page.
window=$(xdotool search --onlyvisible --name '^Journey.md$' | head -n 1)
xdotool mousemove --window "$window" 80 147 click 1
e2e_keys Down
e2e_keys ctrl+z
e2e_wait "the note moved back" test -f "$notes/Trip.md"
e2e_wait "the links went back" grep -q 'Trip' "$notes/sub/journal.md"
e2e_wait "every file as before" eval 'diff -r "$e2e_scratch/before" "$notes" >/dev/null'
[ "$(digests "$e2e_scratch/before")" = "$(digests "$notes")" ] || e2e_fail "the files differ from before the move"

# The menu bar walked with the keyboard takes it from the file list, but its Edit menu still
# offers the file list's steps: with the move undone, "Redo Move"; once it ran, "Undo Move".
e2e_menu Edit "Redo Move"
e2e_wait "the move made again from the menu" eval '[ "$(digests "$notes")" = "$moved" ]'
e2e_menu Edit "Undo Move"
e2e_wait "the move undone again from the menu" eval '[ "$(digests "$e2e_scratch/before")" = "$(digests "$notes")" ]'

e2e_quit
echo "passed"
