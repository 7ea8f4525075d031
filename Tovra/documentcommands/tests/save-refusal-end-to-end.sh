# save-refusal-end-to-end.sh - a Latin-1 note in the real program, reopened as Western (ISO Latin
# 1) so that it may be edited: "€" typed and Ctrl+S pressed bring the refusal once; the autosave
# that follows fails the same way (the program's log says so) and brings no second dialog.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"
export G_MESSAGES_DEBUG=tovra

log="$e2e_scratch/run.log"
mkdir -p "$e2e_scratch/notes"
note="$e2e_scratch/notes/Latin.md"
printf 'caf\xe9\n' >"$note"

shot() { import -window root "${TOVRA_SHOTS:-$e2e_scratch}/$1.png"; }
dialogs() { windows DIALOG | grep -c . || true; }

e2e_open "$note"
e2e_focus Latin.md
e2e_menu File "Text Encoding" "Western (ISO Latin 1)"
e2e_wait "the note editable in Latin 1" grep -qa "subtitle of Latin.md: 1 word$" "$log"

# The euro sign at the end of the text: Latin 1 has no place for it.
e2e_focus Latin.md
window=$e2e_window
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" $((WIDTH * 3 / 4)) $((HEIGHT * 3 / 4)) click 1
e2e_keys ctrl+End
# xdotool types a sign the keymap lacks through a key it maps for a moment; a busy program may
# read that key after it was mapped back and get nothing. Typed again after a few seconds
# without the edit: a second sign changes nothing below.
euro_typed() {
  local deadline=$((SECONDS + 5))
  xdotool type '€'
  until [ -n "$(xdotool search --onlyvisible --name '^Latin.md •$' 2>/dev/null)" ]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
e2e_wait "the edit in the document" euro_typed
# Without --clearmodifiers: its restoring of the modifiers can swallow the chord's. A chord the
# busy page did not take is pressed again after a few seconds without a dialog.
refused() {
  local deadline=$((SECONDS + 8))
  xdotool key ctrl+s
  until [ "$(dialogs)" -gt 0 ]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
lines() { wc -l <"$log"; }
typed_at=$(lines)
e2e_wait "the refusal" refused
saved_at=$(lines)
# The autosave comes five seconds after the edit: on a machine slow enough for it to come first,
# it is the autosave's refusal that shows, and the retry after Save cannot be seen.
if sed -n "$((typed_at + 1)),${saved_at}p" "$log" | grep -qa "autosave of Latin.md failed"; then
  echo "skipped: the autosave came before Save"
  exit 77
fi
e2e_dialog
shot refusal
e2e_keys Return
e2e_wait "the refusal answered" eval '[ "$(dialogs)" = 0 ]'

# The autosave after the edit tries again and fails the same way, without a word to the user.
e2e_wait "the autosave's retry" eval 'tail -n +"$((saved_at + 1))" "$log" | grep -qa "autosave of Latin.md failed"'
shot after-autosave
[ "$(dialogs)" = 0 ] || e2e_fail "the refusal came again after the autosave"
[ "$(od -An -tx1 "$note" | tr -d ' \n')" = 636166e90a ] || e2e_fail "the file changed: $(od -An -tx1 "$note")"
e2e_quit
echo "passed"
