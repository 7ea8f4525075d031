# backlinks-end-to-end.sh - the backlinks panel in the real program: with the panel on, A.md is
# open with its folder in the sidebar; B.md, changed on disk to link to A, appears in A's panel
# (the program's log names the rows it sent, and a screenshot kept beside the test's output shows
# the panel); A's window brought to the front again sends its rows afresh; View ▸ Hide Backlinks,
# reached with the keyboard, clears the panel.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"
export G_MESSAGES_DEBUG=tovra

notes="$e2e_scratch/notes"
mkdir -p "$notes" "$XDG_CONFIG_HOME/tovra"
printf '# A\n\nThe note others link to.\n' >"$notes/A.md"
printf '# B\n\nNothing here yet.\n' >"$notes/B.md"
printf '{"showBacklinks": true}\n' >"$XDG_CONFIG_HOME/tovra/settings.json"
log="$e2e_scratch/run.log"

e2e_open "$notes/A.md"
e2e_focus A.md
e2e_wait "A's first rows: none" grep -qa "backlinks of $notes/A.md: \[\]" "$log"

printf '# B\n\nSee [[A]] for more.\n' >"$notes/B.md"
e2e_wait "B's line in A's rows" grep -qa "backlinks of $notes/A.md: \[{\"line\":3,\"name\":\"B\",\"ref\":\"B.md\",\"text\":\"See [^\"]*A[^\"]* for more.\"}\]" "$log"
shot="${TOVRA_SHOTS:-$PWD}/backlinks-end-to-end.png"
import -window root "$shot"
echo "screenshot: $shot"

# A's window coming to the front again sends A's rows afresh: a new window takes the keyboard,
# then A's window takes it back.
sent=$(grep -ac "backlinks of $notes/A.md: " "$log" || true)
a_window=$(xdotool search --onlyvisible --name '^A.md$' | head -n 1)
e2e_keys ctrl+shift+n
e2e_wait "a new window" grep -qa "window revealed: Untitled" "$log"
e2e_focus 'Untitled.*'
xdotool windowfocus --sync "$a_window"
e2e_wait "A's rows sent again" eval '[ "$(grep -ac "backlinks of $notes/A.md: " "$log" || true)" -gt "$sent" ]'
grep -qa "backlinks refresh: the window became active" "$log" || e2e_fail "no refresh for a window come to the front"

# Show Backlinks reads Hide Backlinks now.
cleared=$(grep -ac "backlinks cleared" "$log" || true)
e2e_menu View "Hide Backlinks"
e2e_wait "the panel cleared" eval '[ "$(grep -ac "backlinks cleared" "$log" || true)" -gt "$cleared" ]'
e2e_wait "the setting stored off" grep -Eq '"showBacklinks": *false' "$XDG_CONFIG_HOME/tovra/settings.json"

e2e_quit
echo "passed"
