# backlinks-rename-end-to-end.sh - A.md and B.md open in the real program (two tabs, each an
# editor of its own) with the backlinks shown: renaming B in the sidebar (its context menu's
# Rename…) updates A's panel about the refresh delay later, with B's new name and its line.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"
export G_MESSAGES_DEBUG=tovra

notes="$e2e_scratch/notes"
mkdir -p "$notes" "$XDG_CONFIG_HOME/tovra"
printf '# A\n\nThe note others link to.\n' >"$notes/A.md"
printf '# B\n\nSee [[A]] for more.\n' >"$notes/B.md"
printf '{"showBacklinks": true}\n' >"$XDG_CONFIG_HOME/tovra/settings.json"
log="$e2e_scratch/run.log"

e2e_open "$notes/A.md" "$notes/B.md"
e2e_wait "A's rows name B" grep -qa "backlinks of $notes/A.md: \[{\"line\":3,\"name\":\"B\"" "$log"
e2e_focus B.md
window=$e2e_window
# B's row in the sidebar, below the tab bar: the folder's header, then A, then B.
xdotool mousemove --window "$window" 80 261 click 3
e2e_context_menu "Rename"
# The name field comes with the name's stem selected.
xdotool type --delay 20 "C"
e2e_keys Return
e2e_wait "B renamed to C.md" test -f "$notes/C.md"
e2e_wait "A's rows name C" grep -qa "backlinks of $notes/A.md: \[{\"line\":3,\"name\":\"C\",\"ref\":\"C.md\"" "$log"
grep -a "backlinks refresh\|backlinks of" "$log" | tail -n 4
e2e_quit
echo "passed"
