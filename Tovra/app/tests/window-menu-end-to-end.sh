# window-menu-end-to-end.sh - the Window menu of the real program with two notes as two tabs of
# one window: it lists both and marks the tab in front; choosing the other brings that tab to
# the front, and the mark follows it.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"
export G_MESSAGES_DEBUG=tovra

notes="$e2e_scratch/notes"
mkdir -p "$notes"
printf 'Alpha.\n' >"$notes/A.md"
printf 'Beta.\n' >"$notes/B.md"

# listed FRONT OTHER: the Window menu, open, lists FRONT marked and OTHER unmarked; OTHER stays
# highlighted.
listed() {
  e2e_menu_to Window "$1"
  e2e_marked || e2e_fail "the tab in front, $1, is not marked"
  e2e_seek Down "menu Window ▸ $2"
  e2e_marked && e2e_fail "$2, behind, is marked too"
  return 0
}

e2e_open "$notes/A.md" "$notes/B.md"
e2e_wait "B shown" grep -q "window revealed: B.md" "$e2e_scratch/run.log"
e2e_focus B.md

listed B.md A.md
e2e_menu_choose '[[ "$(e2e_focused)" != *" ▸ "* ]]'
e2e_focus A.md

listed A.md B.md
e2e_keys Escape
e2e_wait "the menus closed" eval '[ -z "$(windows MENU)" ]'
e2e_quit
echo "passed"
