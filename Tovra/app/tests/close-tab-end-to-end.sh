# close-tab-end-to-end.sh - closing in the real program, a note and untitled tabs in one window:
# File ▸ Close and Ctrl+W close only the tab in front; the window's close button closes every
# tab, asking about each untitled one that holds text in turn, and a Cancel in the second
# question keeps all of them, the first one's "Don’t Save" notwithstanding; asked again, the
# window goes.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"
export G_MESSAGES_DEBUG=tovra

notes="$e2e_scratch/notes"
mkdir -p "$notes"
printf '# Note\n' >"$notes/note.md"

# shown TITLE: a window titled TITLE (a regular expression) is on screen.
shown() { [ -n "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ]; }
# revealed: how many tabs showed their page so far.
revealed() { grep -c "window revealed: " "$e2e_scratch/run.log" || true; }

# new_tab: File ▸ New Tab, and waits until the untitled tab shows, in front.
new_tab() {
  local before
  before=$(revealed)
  e2e_menu File "New Tab"
  e2e_wait "a new tab" eval '[ "$(revealed)" -gt "$before" ] && shown Untitled'
  e2e_focus Untitled
}

# typed TEXT: types TEXT into the tab in front, an untitled one.
typed() {
  xdotool type --delay 20 "$1"
  e2e_wait "the typing in the tab" shown 'Untitled •'
}

# window_close_button: clicks the close button at the right end of the window's title row.
window_close_button() {
  local window
  window=$(xdotool search --onlyvisible --name '^(note\.md|Untitled •?)$' | head -n 1)
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove --window "$window" $((WIDTH - 28)) 26 click 1
}

e2e_open "$notes/note.md"
e2e_focus note.md

# File ▸ Close and Ctrl+W each close the clean untitled tab in front, and only that one.
new_tab
e2e_menu File Close
e2e_wait "the note's tab in front again" shown note.md
e2e_focus note.md
new_tab
e2e_keys ctrl+w
e2e_wait "the note's tab in front again" shown note.md
e2e_focus note.md
[ -z "$(windows DIALOG)" ] || e2e_fail "a question came for a clean tab"

# Two untitled tabs with text beside the note.
new_tab
typed 'First draft'
new_tab
typed 'Second draft'

# The window's close button: a question for each, in tab order; Cancel in the second keeps every tab.
window_close_button
e2e_dialog
e2e_answer "Don’t Save"
e2e_dialog
e2e_answer Cancel
e2e_focus 'Untitled •'
[ -z "$(windows DIALOG)" ] || e2e_fail "a third question came"
# The note's tab is still there, ahead of the two others.
e2e_keys ctrl+Page_Up ctrl+Page_Up
e2e_wait "the note's tab in front" shown note.md
e2e_focus note.md

# Asked again about both, the window goes.
window_close_button
e2e_dialog
e2e_answer "Don’t Save"
e2e_dialog
e2e_answer "Don’t Save"
e2e_wait "the window closed" eval '[ -z "$(xdotool search --onlyvisible --class tovra 2>/dev/null)" ]'
[ "$(cat "$notes/note.md")" = "# Note" ] || e2e_fail "the note changed: $(cat "$notes/note.md")"
e2e_quit
echo "passed"
