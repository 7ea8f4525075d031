# menu-pointer-end-to-end.sh - items chosen from the menu bar with the pointer: View ▸ Sidebar ▸
# Outline, Edit ▸ Find ▸ Find and Replace…, Tools ▸ Images ▸ Clean Up Unused Images… and File ▸
# Export To ▸ HTML (Without Styles)…. After each, every menu is closed (none opens as the chosen
# submenu goes), the find field or dialog the item shows has the keyboard, and then the page has
# it again: what is typed reaches the note.
source "$TOVRA_SOURCE_DIR/Tovra/app/tests/menu-choices.sh"

e2e_open "$note"
e2e_focus Note.md
e2e_menu_titles
typed first

e2e_point_menu View Sidebar Outline
closed Outline
typed outlined

e2e_point_menu Edit Find "Find and Replace…"
closed "Find and Replace…"
e2e_wait "the find field has the keyboard" eval '[ "$(e2e_focused)" = GtkText ]'
e2e_keys Escape
typed found

e2e_point_menu Tools Images "Clean Up Unused Images…"
closed "Clean Up Unused Images…"
dismissed
typed cleaned

e2e_point_menu File "Export To" "HTML (Without Styles)…"
closed "HTML (Without Styles)…"
dismissed
typed exported

# A press on an item of a submenu where, counted from the submenu's corner, a title of the bar
# lies from the window's: GTK took it for the pointer entering that title and opened its menu.
# The title may still read "Note.md •" a moment after the save reached the disk.
e2e_wait "the note's window" eval 'window=$(xdotool search --onlyvisible --name "^Note\.md( •)?\$" | head -n 1); [ -n "$window" ]'
read -r wx wy _ _ <<<"$(xdotool getwindowgeometry "$window" | tr '\n' ' ' | sed -E 's/.*Position: (-?[0-9]+),(-?[0-9]+).*Geometry: ([0-9]+)x([0-9]+).*/\1 \2 \3 \4/')"
read -r ex ey <<<"${e2e_title_place[Edit]}"
xdotool mousemove ${e2e_title_place[View]} click 1
e2e_wait "the menu View opened by a click" eval '[[ "$(e2e_focused)" == "menu View ▸ "* ]]'
e2e_point_item "$(windows MENU | head -n 1)" "menu View" Sidebar
e2e_wait "the submenu of View ▸ Sidebar" eval '[ "$(windows MENU | wc -l)" = 2 ] && [[ "$(e2e_focused)" == "menu View ▸ Sidebar ▸ "* ]]'
read -r sx sy _ _ <<<"$(windows MENU | tail -n 1 | e2e_places)"
xdotool mousemove $((sx + ex - wx)) $((sy + ey - wy))
e2e_wait "the pointer on an item over the title Edit" eval '[[ "$(e2e_focused)" == "menu View ▸ Sidebar ▸ "* ]]'
pressed=$(e2e_focused)
e2e_point_choose
closed "${pressed##* ▸ }"
typed pressed

grep -q "first outlined found cleaned exported pressed" "$note" || e2e_fail "the note holds: $(cat "$note")"
e2e_quit
echo "passed"
