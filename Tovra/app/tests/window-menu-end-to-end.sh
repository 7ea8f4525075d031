# window-menu-end-to-end.sh - the Window menu of the real program with two notes as two tabs of
# one window: it lists both, in the order they opened whichever is in front, and marks the tab in
# front; choosing the other brings that tab to the front, and the mark follows it.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"
export G_MESSAGES_DEBUG=tovra

notes="$e2e_scratch/notes"
mkdir -p "$notes"
printf 'Alpha.\n' >"$notes/A.md"
printf 'Beta.\n' >"$notes/B.md"

# listed FRONT: the Window menu, opened, lists A.md and then B.md, FRONT alone marked; A.md stays
# highlighted.
listed() {
  e2e_menu_to Window B.md
  [ "$1" = B.md ] && ! e2e_marked && e2e_fail "the tab in front, B.md, is not marked"
  [ "$1" = A.md ] && e2e_marked && e2e_fail "B.md, behind, is marked"
  e2e_focus_key Up
  [ "$(e2e_focused)" = "menu Window ▸ A.md" ] || e2e_fail "A.md is not the row above B.md: $(e2e_focused)"
  [ "$1" = A.md ] && ! e2e_marked && e2e_fail "the tab in front, A.md, is not marked"
  [ "$1" = B.md ] && e2e_marked && e2e_fail "A.md, behind, is marked"
  return 0
}

e2e_open "$notes/A.md" "$notes/B.md"
e2e_wait "B shown" grep -q "window revealed: B.md" "$e2e_scratch/run.log"
e2e_focus B.md

listed B.md
e2e_menu_choose '[[ "$(e2e_focused)" != *" ▸ "* ]]'
e2e_focus A.md

listed A.md
e2e_keys Escape
e2e_wait "the menus closed" eval '[ -z "$(windows MENU)" ]'
e2e_quit
echo "passed"
