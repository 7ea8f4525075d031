# links-bounds-end-to-end.sh - File ▸ Move To… where one linking note is larger than a rewrite
# reads: the small note's link follows the move, the large note stays byte for byte as it was,
# and a dialog says the large note's links weren't updated.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"
export G_MESSAGES_DEBUG=tovra

notes="$e2e_scratch/notes"
mkdir -p "$notes"
printf '# Trip\n' >"$notes/Trip.md"
printf '[trip](Trip.md)\n' >"$notes/plan.md"
{ printf '[trip](Trip.md)\n'; head -c 3000000 /dev/zero | tr '\0' 'x'; printf '\n'; } >"$notes/Large.md"
large=$(sha256sum <"$notes/Large.md")

e2e_open "$notes/Trip.md"
e2e_focus Trip.md
e2e_move_to "$notes/Journey.md"
e2e_wait "the small note's link followed" grep -q 'Journey' "$notes/plan.md"
e2e_wait "the batch said it left a note out" grep -qa '"event":"linksMoved".*"leftOut":1' "$e2e_scratch/run.log"
e2e_wait "a dialog names what was left out" eval '[ -n "$(windows DIALOG)" ]'
[ "$(sha256sum <"$notes/Large.md")" = "$large" ] || e2e_fail "the large note changed"
[ -z "${TOVRA_SHOTS:-}" ] || import -window root "$TOVRA_SHOTS/links-bounds.png"
e2e_dialog 'GtkButton “_OK”'
e2e_accept_chooser "$e2e_dialog_window"
e2e_quit
echo "passed"
