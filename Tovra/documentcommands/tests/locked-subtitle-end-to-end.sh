# locked-subtitle-end-to-end.sh - a locked note opened in the real program says so under its
# title: "2 words — Read-Only" (the program's log names each new subtitle), and typing into it
# asks to unlock it instead of changing the text.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"
export G_MESSAGES_DEBUG=tovra

log="$e2e_scratch/run.log"
mkdir -p "$e2e_scratch/notes"
note="$e2e_scratch/notes/Locked.md"
printf 'Two words\n' >"$note"
# Root writes through any mode: it is locked with the immutable flag, anyone else by the mode.
if [ "$(id -u)" = 0 ]; then
  chattr +i "$note" 2>/dev/null || { echo "skipped: the immutable flag cannot be set here"; exit 77; }
  unlock_note() { chattr -i "$note" 2>/dev/null || true; e2e_finish; }
  trap unlock_note EXIT
else
  chmod a-w "$note"
fi

shot() { import -window root "${TOVRA_SHOTS:-$e2e_scratch}/$1.png"; }

e2e_open "$note"
e2e_focus Locked.md
e2e_wait "the read-only mark under the title" grep -qa "subtitle of Locked.md: 2 words — Read-Only$" "$log"
shot locked-subtitle

# A key typed into the page is refused: the unlock alert comes, and the file keeps its text.
e2e_keys x
e2e_dialog
shot locked-alert
e2e_seek Tab "GtkButton “Cancel”"
e2e_keys Return
e2e_wait "the alert closed" eval '[ -z "$(windows DIALOG)" ]'
[ "$(cat "$note")" = "Two words" ] || e2e_fail "the locked file changed: $(cat "$note")"
grep -qa "subtitle of Locked.md: 2 words$" "$log" && e2e_fail "the mark went while the file stayed locked"
e2e_quit
echo "passed"
