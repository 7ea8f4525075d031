# menu-choices.sh - for the menu end-to-end runs: a note with a heading and an unused picture,
# and the checks made after each item chosen from the menu bar.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes/Note.assets"
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9cc\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d\0\0\0\0IEND\xaeB`\x82' >"$notes/Note.assets/unused.png"
note="$notes/Note.md"
printf '# Note\n\nStart.\n\n## Part\n' >"$note"

# closed ITEM: no menu is open after ITEM was chosen.
closed() { e2e_wait "every menu closed after $1" eval '[ -z "$(windows MENU)" ]'; }

# typed WORD: the page has the keyboard: WORD typed at the end of the note is in it once saved.
typed() {
  e2e_wait "the page has the keyboard" eval '[ "$(e2e_focused)" = WebKitWebView ]'
  e2e_keys ctrl+End
  xdotool type --delay 20 " $1"
  e2e_keys ctrl+s
  e2e_wait "$1 in the saved note" grep -q "$1" "$note"
}

# dismissed: the dialog an item showed has the keyboard, and goes on Escape.
dismissed() {
  e2e_dialog
  e2e_keys Escape
  e2e_wait "the dialog closed" eval '[ -z "$(windows DIALOG)" ]'
  e2e_focus Note.md
}
