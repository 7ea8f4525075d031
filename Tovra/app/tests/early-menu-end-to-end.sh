# early-menu-end-to-end.sh - the menu bar opened with F10 the moment a note's window shows, while
# its menus may still be only titles and its page still starts: the first menu opens with its
# first item highlighted, the arrow keys move through the menus, the page that becomes editable
# meanwhile leaves the open menu the keyboard, and File ▸ New Tab chosen so opens a tab.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

note="$e2e_scratch/Early.md"
printf 'Start.\n' >"$note"
e2e_start "$note"

e2e_shown "^Early.md" "the note's window"
window=$e2e_window
e2e_wait "the window holds the keyboard" e2e_holds_keyboard "$window"
grep -qs ' editable$' "$e2e_trace" && echo "note: the page was ready before F10 (a slow X server)"
e2e_menu_open
[ "$(e2e_focused)" = "menu Tovra ▸ About Tovra" ] || e2e_fail "F10 highlighted: $(e2e_focused)"
e2e_focus_key Right
[ "$(e2e_focused)" = "menu File ▸ New" ] || e2e_fail "Right highlighted: $(e2e_focused)"
# The page becomes editable while the menu is open, and leaves it the keyboard.
e2e_wait "the page took the document" grep -qs ' editable$' "$e2e_trace"
e2e_seek Down "menu File ▸ New Tab"
e2e_keys Return
e2e_wait "a new tab" eval '[ -n "$(xdotool search --onlyvisible --name "^Untitled" 2>/dev/null)" ]'
e2e_quit
echo "passed"
