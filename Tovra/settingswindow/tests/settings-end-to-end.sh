# settings-end-to-end.sh - the settings window in the real program: Ctrl+, opens General; Export
# Settings… writes a backup of the store through the chooser; a prepared backup imported with
# Cancel changes nothing, and with Replace changes the settings file and the open note's page.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes" "$XDG_CONFIG_HOME/tovra"
printf '# Note\n' >"$notes/Note.md"
settings="$XDG_CONFIG_HOME/tovra/settings.json"
printf '{"defaultMode": "source", "aiEnabled": true}\n' >"$settings"
backup="$e2e_scratch/Exported.json"
prepared="$e2e_scratch/Prepared.json"
printf '{"tovraSettings": 1, "app": "elsewhere", "settings": {"theme": "fjord", "aiEnabled": false}}\n' >"$prepared"

# json FILE EXPRESSION: the Python expression over the file's JSON, `d`, is true.
json() { python3 -c "import json, sys; d = json.load(open(sys.argv[1])); sys.exit(0 if ($2) else 1)" "$1" 2>/dev/null; }
dialogs() {
  local w
  for w in $(xdotool search --onlyvisible --class tovra 2>/dev/null); do
    if xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q '_NET_WM_WINDOW_TYPE_DIALOG$'; then echo "$w"; fi
  done
}
# new_dialog NOT: waits for a dialog other than NOT and gives it the keyboard.
new_dialog() {
  local not=$1
  dialog=
  e2e_wait "a dialog after $2" eval 'dialog=$(dialogs | grep -vx "$not" | head -n 1); [ -n "$dialog" ]'
  e2e_wait "the dialog after $2 holds the keyboard" e2e_holds_keyboard "$dialog"
}
# show_windows: the program's windows with their state, for a failure's report.
show_windows() {
  local w
  for w in $(xdotool search --class tovra 2>/dev/null); do
    echo "  $w $(xwininfo -id "$w" 2>/dev/null | grep -o 'Map State: [A-Za-z]*') $(xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | sed 's/.*= //') \"$(xdotool getwindowname "$w" 2>/dev/null)\""
  done
}
# import_question: Import… with the prepared backup, up to the question, which is `alert`. A
# question that does not come within a minute is reported with the windows; the import is
# tried once more before the test fails, so a rare lost one shows in the log without hiding a
# program that never asks.
import_question() {
  local try limit
  for try in 1 2; do
    click_backup 269
    new_dialog none chooser
    chooser=$dialog
    e2e_choose_path "$chooser" "$prepared"
    limit=$((SECONDS + 60))
    alert=
    while [ "$SECONDS" -lt "$limit" ]; do
      alert=$(dialogs | grep -vx "$chooser" | head -n 1 || true)
      [ -n "$alert" ] && break
      sleep 0.1
    done
    if [ -n "$alert" ]; then
      e2e_wait "the question holds the keyboard" e2e_holds_keyboard "$alert"
      return
    fi
    echo "no question after the import's chooser (try $try); settings: $(cat "$settings"); windows:"
    show_windows
    [ "$(cat "$settings")" = "$before" ] || e2e_fail "the settings changed without a question"
  done
  e2e_fail "never: a question after the import's chooser"
}
# click_backup X: clicks the Backup row's button X pixels from the pane's left edge. The row is
# the last of General, its buttons 48 pixels above the window's bottom edge.
click_backup() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$settings_window")"
  xdotool mousemove --window "$settings_window" "$1" $((HEIGHT - 48)) click 1
}
# page_pixel: the note page's colour, low and to the right, below the text.
page_pixel() {
  local WIDTH HEIGHT X Y SCREEN WINDOW note
  note=$(xdotool search --onlyvisible --name '^Note.md$' | head -n 1)
  eval "$(xdotool getwindowgeometry --shell "$note")"
  import -window "$note" -crop 1x1+$((WIDTH * 8 / 10))+$((HEIGHT * 85 / 100)) -depth 8 txt:- | tail -n 1 | grep -o '#[0-9A-F]*' | head -n 1
}

e2e_open "$notes/Note.md"
e2e_focus Note.md
e2e_wait "the page in the system theme" eval '[ "$(page_pixel)" = "#FFFFFF" ]'
e2e_settings
settings_window=$e2e_settings_window
# The buttons are found from the window's size: e2e_settings waits until two looks agree on it.

# Export: the chooser suggests the name; a whole path typed over it saves there.
click_backup 115
new_dialog none chooser
e2e_choose_path "$dialog" "$backup"
e2e_wait "the backup written" test -s "$backup"
json "$backup" 'd["tovraSettings"] == 1 and d["app"] == "org.tovra.Tovra"' || e2e_fail "not a backup: $(cat "$backup")"
# The stored value of every setting it holds (the program may store others of its own, which
# do not take part), and the registered defaults of the rest.
python3 - "$settings" "$backup" <<'PY' || e2e_fail "the backup is not the store: $(cat "$backup")"
import json, sys
stored, backup = json.load(open(sys.argv[1])), json.load(open(sys.argv[2]))["settings"]
assert all(backup[key] == value for key, value in stored.items() if key in backup), (stored, backup)
assert backup["newFileLineEndings"] == "lf" and backup["defaultMode"] == "source", backup
PY
json "$backup" '"aiEnabled" not in d["settings"]' || e2e_fail "the backup holds aiEnabled"

# Import, then Cancel: nothing changes.
before=$(cat "$settings")
import_question
e2e_keys Escape
e2e_wait "the question went" eval '! dialogs | grep -qx "$alert"'
[ "$(cat "$settings")" = "$before" ] || e2e_fail "Cancel changed the settings: $(cat "$settings")"

# Import, then Replace (Return): the theme changes in the file and on the page; aiEnabled stays.
import_question
e2e_keys Return
e2e_wait "the imported theme in the settings file" json "$settings" 'd.get("theme") == "fjord"'
json "$settings" 'd["aiEnabled"] is True and d["defaultMode"] == "source"' || e2e_fail "import changed more: $(cat "$settings")"
e2e_wait "the page in the imported theme" eval '[ "$(page_pixel)" = "#F4F7FA" ]'

e2e_quit
echo "passed"
