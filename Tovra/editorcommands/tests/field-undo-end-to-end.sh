# field-undo-end-to-end.sh - Edit ▸ Undo chosen from the menu bar with the keyboard while the
# sidebar's search field had it: the field's text comes back, and the note, which has an undo
# step of its own, is left as it was.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes"
printf '# Trip\n\nThe trip note.\n' >"$notes/Trip.md"
printf 'A plan for the trip.\n' >"$notes/plan.md"

e2e_open "$notes/Trip.md"
e2e_focus Trip.md

# A step in the note's own undo history, saved.
e2e_keys ctrl+End
xdotool type --delay 20 "Packed."
e2e_keys ctrl+s
e2e_wait "the note saved" grep -q 'Packed\.' "$notes/Trip.md"

# Find in Folder… gives the sidebar's search field the keyboard; it gets a pasted word and a
# typed one, two steps of its own.
e2e_keys ctrl+shift+f
e2e_wait "the search field holds the keyboard" eval '[ "$(e2e_focused)" = GtkText ]'
e2e_copy_text "trip"
e2e_keys ctrl+v
# field_holds TEXT: the field's whole text is TEXT. Read through the primary selection that
# selecting all of it sets, so that the clipboard a paste may still be reading stays as it is;
# selected again until it holds the text, as the paste reads the clipboard later.
field_holds() {
  local deadline=$((SECONDS + 5))
  e2e_keys ctrl+a
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ "$(xclip -selection primary -o 2>/dev/null)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
e2e_wait "the field holds the pasted word" field_holds "trip"
e2e_keys End
xdotool type --delay 20 " plan"
e2e_wait "the field holds both words" field_holds "trip plan"

# Edit ▸ Undo, the Edit menu's first item, through the menu bar. The menu bar keeps the keyboard
# afterwards; the editing keys still reach the field the menus took it from.
e2e_menu Edit "Undo*"
e2e_wait "the field's text came back" field_holds "trip"

# The note kept its step: saved once more and the program quit (which waits for a save, and for
# an answer about unsaved changes that never comes), it holds what was typed.
e2e_keys ctrl+s
e2e_quit
text=$(cat "$notes/Trip.md")
[ "$text" = "$(printf '# Trip\n\nThe trip note.\nPacked.')" ] || e2e_fail "the note holds: $text"
echo "passed"
