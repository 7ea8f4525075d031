# move-undo-end-to-end.sh - File ▸ Move To… on a note that links to itself: the page rewrites the
# link in the open note, and Ctrl+Z with the caret in the note undoes the user's own typing only,
# never the rewrite (the move's own Undo takes that back); the Edit menu then names no step of
# the move, since the keyboard is in the note.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes"
printf '# X\n\nSee [self](x.md#x).\n' >"$notes/x.md"

e2e_open "$notes/x.md"
e2e_focus x.md
e2e_chord ctrl+End
xdotool type --delay 20 "typed"
e2e_chord ctrl+s
e2e_wait "the typing saved" grep -q typed "$notes/x.md"
e2e_move_to "$notes/z.md"
e2e_focus 'z\.md.*'
# The caret into the note with a click, as a user puts it there.
window=$(xdotool search --onlyvisible --name '^z\.md' | head -n 1)
e2e_wait "the keyboard is in the note" eval 'xdotool mousemove --window "$window" 600 300 click 1; [ "$(e2e_focused)" = WebKitWebView ]'

# Undo as often as there were steps, and more: the typing goes, the rewritten link stays.
for press in 1 2 3 4 5 6; do e2e_chord ctrl+z; done
e2e_chord ctrl+s
e2e_wait "the undo saved" eval '! grep -q typed "$notes/z.md"'
import -window root "${E2E_SCREENSHOT:-/dev/null}" 2>/dev/null || true
[ "$(cat "$notes/z.md")" = "$(printf '# X\n\nSee [self](z.md#x).')" ] || e2e_fail "z.md holds: $(cat "$notes/z.md")"
[ ! -e "$notes/x.md" ] || e2e_fail "x.md came back"

e2e_quit
echo "passed"
