# close-cancel-end-to-end.sh - Ctrl+W on an untitled note that holds text, in the real program,
# and Cancel in the question that comes: the window stays as it was and goes on working, so that
# Ctrl+S saves the note where the user says and a second Ctrl+W then closes it.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes"

# shown TITLE: a window titled TITLE (a regular expression) is on screen.
shown() { [ -n "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ]; }

e2e_open
e2e_focus Untitled
xdotool type --delay 20 'Kept after Cancel'
e2e_wait "the typing in the note" shown 'Untitled •'

e2e_keys ctrl+w
e2e_dialog
e2e_answer Cancel
# The window holds the keyboard again, its note as it was.
e2e_focus 'Untitled •'

e2e_opening Save e2e_keys ctrl+s
e2e_choose_path "$e2e_opened" "$notes/Kept.md"
e2e_wait "the note saved where the user said" grep -qs 'Kept after Cancel' "$notes/Kept.md"
e2e_focus Kept.md

# A saved note closes without a question; the program goes on without a window.
e2e_keys ctrl+w
e2e_wait "the note's window closed" eval '! shown Kept.md'
[ -z "$(windows DIALOG)" ] || e2e_fail "a question came for a saved note"
[ -z "$(xdotool search --onlyvisible --class tovra 2>/dev/null)" ] || e2e_fail "a window stayed on screen"
e2e_quit
echo "passed"
