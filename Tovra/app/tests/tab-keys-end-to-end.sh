# tab-keys-end-to-end.sh - two notes as two tabs of one window in the real program; keys are
# typed without a click into the page, so they go wherever the window's keyboard focus is. They
# reach the note of the tab in front: at the start, after each switch of tabs, and after every
# web content process was killed and both tabs got new pages.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"
export G_MESSAGES_DEBUG=tovra

notes="$e2e_scratch/notes"
mkdir -p "$notes"
printf 'Alpha.\n' >"$notes/A.md"
printf 'Beta.\n' >"$notes/B.md"
log="$e2e_scratch/run.log"

edits() { grep -c "window edited: $1" "$log" || true; }

# front TITLE: waits until the window shows the tab titled TITLE and has the keyboard.
front() {
  e2e_shown "^$1\$" "the tab $1 in front"
  xdotool windowfocus --sync "$e2e_window"
}

# type_saved TITLE OTHER TEXT: types TEXT at the end of whatever has the keyboard and saves;
# the edit must be the note TITLE's, not the note OTHER's, and reach its file.
type_saved() {
  local title=$1 other=$2 text=$3 mine theirs
  mine=$(edits "$title")
  theirs=$(edits "$other")
  e2e_keys ctrl+End
  xdotool type --delay 15 "$text"
  e2e_wait "an edit after typing '$text'" eval '[ "$(edits "$title")" -gt "$mine" ] || [ "$(edits "$other")" -gt "$theirs" ]'
  [ "$(edits "$other")" -eq "$theirs" ] || e2e_fail "'$text' typed with $title in front went to $other"
  e2e_keys ctrl+s
  e2e_wait "$title saved with '$text'" grep -qF -- "$text" "$notes/$title"
}

e2e_open "$notes/A.md" "$notes/B.md"
e2e_wait "B shown" grep -q "window revealed: B.md" "$log"
front B.md
type_saved B.md A.md "b1"
e2e_keys ctrl+Page_Up
front A.md
type_saved A.md B.md "a1"
e2e_keys ctrl+Page_Down
front B.md
type_saved B.md A.md " b2"

e2e_kill_web_processes A.md B.md
type_saved B.md A.md " b3"
e2e_keys ctrl+Page_Up
front A.md
type_saved A.md B.md " a2"

[ "$(cat "$notes/B.md")" = $'Beta.\nb1 b2 b3' ] || e2e_fail "B.md holds: $(cat "$notes/B.md")"
[ "$(cat "$notes/A.md")" = $'Alpha.\na1 a2' ] || e2e_fail "A.md holds: $(cat "$notes/A.md")"
e2e_quit
echo "keys reached the tab in front"
