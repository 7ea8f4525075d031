# early-keys-end-to-end.sh - keys typed into a note's window from the first moment it shows,
# while its page is still starting, all reach the note, in order, before those typed later.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

note="$e2e_scratch/Early.md"
printf 'Start.\n' >"$note"
e2e_start "$note"

# The window's first instant: focused and typed into as soon as it is on screen.
e2e_shown "^Early.md" "the note's window"
window=$e2e_window
xdotool windowfocus --sync "$window"
grep -qs ' editable$' "$e2e_trace" && echo "note: the page was ready before the first key (a slow X server)"
xdotool type --delay 15 "early "

e2e_wait "the page took the document" grep -qs ' editable$' "$e2e_trace"
xdotool type --delay 15 "late "
# Ctrl+S is the window's own and can overtake the page's last keys on a busy machine: saved again
# until the text holds them.
e2e_wait "the note saved with every key" eval 'e2e_keys ctrl+s; sleep 0.2; grep -q "late Start" "$note"'
text=$(cat "$note")
[ "$text" = "early late Start." ] || e2e_fail "the note holds: $text"
e2e_quit
echo "early keys kept"
