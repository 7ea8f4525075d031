# sidebar-files-end-to-end.sh - the folder tree's file commands in the real program: New File
# on a folder's row makes a note there, named in its row and then opened, and a link to its
# first name follows the rename without an error shown; renaming the open note from its row's
# menu shows the new name in that row, as the focus trace reads it.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"
export G_MESSAGES_DEBUG=tovra

notes="$e2e_scratch/notes"
mkdir -p "$notes/Ideas"
printf '# Start\n\nSome text.\n' >"$notes/Start.md"
printf '# Old\n' >"$notes/Ideas/Old.md"
# A link to the name a new note gets first, which follows the note's rename.
printf 'See [the plan](Ideas/Untitled.md).\n' >"$notes/Links.md"
log="$e2e_scratch/run.log"

shot() { import -window root "${TOVRA_SHOTS:-$e2e_scratch}/sidebar-files-$1.png"; }

# context_menu Y: right-clicks the tree's row Y pixels down the window until its menu holds the
# keyboard (a click that came before the rows did opens none).
context_menu() {
  e2e_wait "a context menu on the row at $1" context_menu_once "$1"
}
context_menu_once() {
  local deadline=$((SECONDS + 5))
  xdotool mousemove --window "$window" 90 "$1" click 3
  until [[ "$(e2e_focused)" == "menu "* ]]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# row_named NAME: the row the keyboard is on shows NAME.
row_named() { [ "$(e2e_focused)" = "GtkTreeExpander “$1”" ]; }

e2e_open "$notes/Start.md"
e2e_focus Start.md
window=$e2e_window

# The rows: the folder's header, Ideas, Links, Start. New File on Ideas names its note in the row.
context_menu 185
e2e_context_menu "New File"
e2e_wait "the new note's name field has the keyboard" eval '[ "$(e2e_focused)" = GtkText ]'
[ -f "$notes/Ideas/Untitled.md" ] || e2e_fail "no Ideas/Untitled.md: $(ls -R "$notes")"
# Its base name is selected: typing replaces it and keeps the extension.
xdotool type --delay 20 "Plan"
e2e_keys Return
e2e_wait "Untitled.md renamed to Plan.md" test -f "$notes/Ideas/Plan.md"
e2e_wait "the renamed note's row" grep -qa $'\tGtkTreeExpander “Plan”$' "$TOVRA_TRACE_FOCUS"
e2e_wait "the links followed the rename" grep -qa '"event":"linksMoved"' "$log"
grep -a '"event":"linksMoved"' "$log" | grep -q '"ok":true' || e2e_fail "the links of the rename did not follow"
grep -q '(Ideas/Plan.md)' "$notes/Links.md" || e2e_fail "Links.md still reads: $(cat "$notes/Links.md")"
e2e_focus Plan.md
[ -z "$(windows DIALOG)" ] || e2e_fail "a dialog showed: $(xdotool getwindowname "$(windows DIALOG | head -n 1 | cut -d' ' -f1)")"
[ ! -e "$notes/Ideas/Untitled.md" ] || e2e_fail "Untitled.md is still there"
shot new-file

# Now the rows are the header, Ideas, Old, Plan (the open note's, selected), Links, Start.
# Renaming the open note keeps its row, which shows the new name.
context_menu 261
e2e_context_menu "Rename"
e2e_wait "the name field has the keyboard" eval '[ "$(e2e_focused)" = GtkText ]'
xdotool type --delay 20 "Roadmap"
e2e_keys Return
e2e_wait "Plan.md renamed to Roadmap.md" test -f "$notes/Ideas/Roadmap.md"
e2e_focus Roadmap.md
# The rename's end gives the row the keyboard, and the focus trace names the row's text then. An
# arrow key would not do to read it: moving the selection draws the rows it passes anew.
e2e_wait "the tree has the keyboard" eval '[[ "$(e2e_focused)" == "GtkTreeExpander “"* ]]'
row_named Roadmap || e2e_fail "the renamed row shows: $(e2e_focused)"
shot rename
e2e_quit
echo "passed"
