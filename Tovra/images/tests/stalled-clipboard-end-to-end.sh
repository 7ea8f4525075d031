# stalled-clipboard-end-to-end.sh - Insert ▸ Image… in the real program while the clipboard's
# owner, another program, offers a picture and never sends it: the form opens all the same,
# without Insert Clipboard Image, and once it is closed the note keeps no placeholder.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes"
printf 'Before.\n' >"$notes/Note.md"
shot() { import -window root "${TOVRA_SHOTS:-$e2e_scratch}/$1.png"; }

# The owner answers which types it holds, so the program asks for the picture and waits.
python3 "$TOVRA_SOURCE_DIR/Tovra/images/tests/stalled-clipboard.py" >"$e2e_scratch/owner.log" &
owner=$!
e2e_helper "$owner"
e2e_wait "the stalled owner holds the clipboard" grep -qx owned "$e2e_scratch/owner.log"
xclip -selection clipboard -t TARGETS -o | grep -qx image/png || e2e_fail "the clipboard offers no picture"

export G_MESSAGES_DEBUG=tovra
e2e_open "$notes/Note.md"
e2e_focus Note.md
e2e_wait "the page is drawn" grep -q 'window revealed: Note.md' "$e2e_scratch/run.log"
window=$(xdotool search --onlyvisible --name '^Note.md$' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" $((WIDTH * 3 / 4)) $((HEIGHT * 3 / 4)) click 1
e2e_keys ctrl+End

e2e_keys ctrl+shift+alt+i
e2e_wait "the image form" grep -q 'image form shown' "$e2e_scratch/run.log"
grep -q "the clipboard's owner did not answer in time" "$e2e_scratch/run.log" || e2e_fail "the program never waited for the picture"
e2e_wait "the image form's field holds the keyboard" eval '[ "$(e2e_focused)" = GtkText ]'
# Round the form's widgets with Tab: the picture never came, so there is nothing to insert from
# the clipboard.
seen=()
until printf '%s\n' "${seen[@]}" | grep -qxF "GtkButton “Choose File…”" && [ "$(e2e_focused)" = GtkText ]; do
  [ "${#seen[@]}" -lt 12 ] || e2e_fail "Tab went through: $(printf '%s; ' "${seen[@]}")"
  seen+=("$(e2e_focused)")
  e2e_focus_key Tab
done
shot form
printf '%s\n' "${seen[@]}" | grep -q 'Insert Clipboard Image' && e2e_fail "the form offers the clipboard's picture"

# Closed without an image: the placeholder goes, and the text typed next is saved alone.
e2e_focus_key Escape
e2e_wait "the form closed" eval '[ "$(e2e_focused)" != GtkText ]'
xdotool type --delay 20 'After.'
e2e_wait "the edit in the document" eval '[ -n "$(xdotool search --onlyvisible --name "^Note.md •\$" 2>/dev/null)" ]'
e2e_keys ctrl+s
e2e_wait "the note saved" grep -q 'After\.' "$notes/Note.md"
grep -q '…' "$notes/Note.md" && e2e_fail "a placeholder stayed in the note: $(cat "$notes/Note.md")"
[ "$(cat "$notes/Note.md")" = $'Before.\nAfter.' ] || e2e_fail "the note holds: $(cat "$notes/Note.md")"
e2e_quit
echo "passed"
