# menu-keys-end-to-end.sh - items chosen from the menu bar with the keyboard: View ▸ Sidebar ▸
# Outline, Edit ▸ Find ▸ Find and Replace…, Tools ▸ Images ▸ Clean Up Unused Images… and File ▸
# Export To ▸ HTML (Without Styles)…, and menus left with Escape. After each, no menu is open,
# the find field or dialog the item shows has the keyboard, and then the page has it again
# rather than the menu bar: what is typed reaches the note.
source "$TOVRA_SOURCE_DIR/Tovra/app/tests/menu-choices.sh"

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
