# export-end-to-end.sh - File ▸ Export To in the real program, from the menu bar with the
# keyboard: with exports set to go beside the note and to be shown afterwards, HTML… writes the
# note's HTML beside it and the file manager (a stand-in on the test's session bus) is asked to
# show it; after an edit, Export Again replaces the file without a panel; Word… then writes the
# Word file beside it too.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes" "$XDG_CONFIG_HOME/tovra"
printf '# Trip\n\nHello **world**, see [the site](https://example.com/).\n' >"$notes/Trip.md"
cat >"$XDG_CONFIG_HOME/tovra/settings.json" <<JSON
{"exportDestination": "beside", "afterExport": "reveal"}
JSON

shown="$e2e_scratch/shown.log"
: >"$shown"
/usr/bin/python3 "$TOVRA_SOURCE_DIR/Tovra/export/tests/fake-file-manager.py" "$shown" &
manager=$!
e2e_helper "$manager"
e2e_wait "the stand-in file manager is on the bus" \
  eval 'gdbus introspect --session --dest org.freedesktop.FileManager1 --object-path /org/freedesktop/FileManager1 >/dev/null 2>&1'

e2e_open "$notes/Trip.md"
e2e_focus Trip.md

e2e_menu File "Export To" "HTML…"
e2e_wait "Trip.html beside the note" test -s "$notes/Trip.html"
grep -q '<meta name="generator" content="Tovra">' "$notes/Trip.html" || e2e_fail "the HTML is not marked as ours"
grep -q '<strong>world</strong>' "$notes/Trip.html" || e2e_fail "the HTML lacks the note's text"
e2e_wait "the file manager asked to show Trip.html" grep -qx "file://$notes/Trip.html" "$shown"
[ -z "$(windows DIALOG)" ] || e2e_fail "a dialog came up"

# Out of the menus, an edit at the end of the note, then Export Again.
e2e_keys Escape Escape
e2e_wait "the menus closed" eval '[ -z "$(windows MENU)" ]'
e2e_focus Trip.md
# A click into the page's text gives it the keyboard back from the menu bar.
window=$(xdotool search --onlyvisible --name '^Trip.md$' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" $((WIDTH * 3 / 4)) $((HEIGHT * 3 / 4)) click 1
e2e_keys ctrl+End Return Return
xdotool type --delay 20 'Written later.'
e2e_wait "the edit in the document" eval '[ -n "$(xdotool search --onlyvisible --name "^Trip.md •\$" 2>/dev/null)" ]'
# A chord pressed while the typing is still being taken in can go unseen, so it is pressed again
# until the HTML changed, a second apart.
again() {
  e2e_chord shift+ctrl+alt+e
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    grep -q 'Written later.' "$notes/Trip.html" && return 0
    sleep 0.1
  done
  return 1
}
e2e_wait "the HTML replaced by Export Again" again
[ -z "$(windows DIALOG)" ] || e2e_fail "Export Again asked where"
e2e_wait "the file manager asked again" eval '[ "$(grep -c . "$shown")" -ge 2 ]'

e2e_focus Trip.md
e2e_menu File "Export To" "Word…"
e2e_wait "Trip.docx beside the note" test -s "$notes/Trip.docx"
unzip -p "$notes/Trip.docx" word/document.xml | grep -q 'Written later.' || e2e_fail "the Word file lacks the note's text"
e2e_wait "the file manager asked to show Trip.docx" grep -qx "file://$notes/Trip.docx" "$shown"
[ -z "$(windows DIALOG)" ] || e2e_fail "a dialog came up"
e2e_quit
