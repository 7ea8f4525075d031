# menu-keys-end-to-end.sh - items chosen from the menu bar with the keyboard: View ▸ Sidebar ▸
# Outline, Edit ▸ Find ▸ Find and Replace…, Tools ▸ Images ▸ Clean Up Unused Images… and File ▸
# Export To ▸ HTML (Without Styles)…, and menus left with Escape. After each, no menu is open,
# the find field or dialog the item shows has the keyboard, and then the page has it again
# rather than the menu bar: what is typed reaches the note.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes/Note.assets"
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9cc\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d\0\0\0\0IEND\xaeB`\x82' >"$notes/Note.assets/unused.png"
note="$notes/Note.md"
printf '# Note\n\nStart.\n\n## Part\n' >"$note"

closed() { e2e_wait "every menu closed after $1" eval '[ -z "$(windows MENU)" ]'; }

typed() {
  e2e_wait "the page has the keyboard" eval '[ "$(e2e_focused)" = WebKitWebView ]'
  e2e_keys ctrl+End
  xdotool type --delay 20 " $1"
  e2e_keys ctrl+s
  e2e_wait "$1 in the saved note" grep -q "$1" "$note"
}

dismissed() {
  e2e_dialog
  e2e_keys Escape
  e2e_wait "the dialog closed" eval '[ -z "$(windows DIALOG)" ]'
  e2e_focus Note.md
}

e2e_open "$note"
e2e_focus Note.md

e2e_menu View Sidebar Outline
closed Outline
typed outlined

e2e_menu Edit Find "Find and Replace…"
closed "Find and Replace…"
e2e_wait "the find field has the keyboard" eval '[ "$(e2e_focused)" = GtkText ]'
e2e_keys Escape
typed found

e2e_menu Tools Images "Clean Up Unused Images…"
closed "Clean Up Unused Images…"
dismissed
typed cleaned

e2e_menu File "Export To" "HTML (Without Styles)…"
closed "HTML (Without Styles)…"
dismissed
typed exported

# A menu left without a choice.
e2e_menu_to File "Export To"
e2e_keys Escape Escape
closed Escape
typed left

grep -q "outlined found cleaned exported left" "$note" || e2e_fail "the note holds: $(cat "$note")"
e2e_quit
echo "passed"
