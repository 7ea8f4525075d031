# save-after-jump-end-to-end.sh - Ctrl+S in the real program right after a jump to the end of a
# note of 1 MB in 20,000 lines and a line typed there: the file on disk becomes the note with
# that line at its end, and the window then shows the note saved.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes"
python3 "$TOVRA_SOURCE_DIR/Tovra/testing/long-note.py" "$notes/Long.md" 20000
{ cat "$notes/Long.md"; printf 'Written last.'; } >"$e2e_scratch/expected.md"

e2e_open "$notes/Long.md"
e2e_focus Long.md
e2e_keys ctrl+End
xdotool type --delay 20 'Written last.'
# Ctrl+S at once, without waiting for the typing to reach the document. The program takes the
# shortcut before the page has had every key typed ahead of it when the page is slower than the
# typing, so a save that wrote only part of the line is followed by another, as a user would;
# so is one the program never saw, which writes nothing.
saved_whole() {
  local before
  before=$(stat -c '%i %.9Y' "$notes/Long.md")
  e2e_keys ctrl+s
  for _ in $(seq 50); do
    [ "$(stat -c '%i %.9Y' "$notes/Long.md")" != "$before" ] && break
    sleep 0.1
  done
  tail -c 13 "$notes/Long.md" | grep -qx 'Written last.'
}
e2e_wait "the typed line saved" saved_whole
cmp "$e2e_scratch/expected.md" "$notes/Long.md" ||
  e2e_fail "the file on disk is not the note with the typed line: $(tail -c 80 "$notes/Long.md")"
e2e_wait "the window shows the note saved" eval '[ -n "$(xdotool search --onlyvisible --name "^Long.md\$" 2>/dev/null)" ]'
e2e_quit
echo "passed"
