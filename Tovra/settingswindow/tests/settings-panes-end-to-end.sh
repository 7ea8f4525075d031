# settings-panes-end-to-end.sh - a pane's setting reaching the open note in the real program:
# Settings ▸ Code "Tab inserts" set to "4 spaces" with the mouse and keys, then Tab in a code
# block of the note and Ctrl+S put four spaces into the file on disk.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes" "$XDG_CONFIG_HOME/tovra"
printf '```\nx\n```\n' >"$notes/Note.md"
settings="$XDG_CONFIG_HOME/tovra/settings.json"
printf '{"defaultMode": "source"}\n' >"$settings"

# json FILE EXPRESSION: the Python expression over the file's JSON, `d`, is true.
json() { python3 -c "import json, sys; d = json.load(open(sys.argv[1])); sys.exit(0 if ($2) else 1)" "$1" 2>/dev/null; }

e2e_open "$notes/Note.md"
e2e_focus Note.md
e2e_settings
settings_window=$e2e_settings_window

# Code is the fifth tab, just left of the middle.
e2e_settings_tab Code 5 30
eval "$(xdotool getwindowgeometry --shell "$settings_window")"
# "Tab inserts": the third row of the first section, its picker at the right edge. Clicked until
# its list holds the keyboard: a click before the pane is laid out lands elsewhere.
open_picker() {
  local deadline=$((SECONDS + 5))
  xdotool mousemove --window "$settings_window" $((WIDTH - 93)) 215 click 1
  until [[ "$(e2e_focused)" == "GtkListItemWidget "* ]]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
e2e_wait "the picker's list" open_picker
e2e_seek Down "GtkListItemWidget “4 spaces”"
e2e_keys Return
e2e_wait "4 spaces stored" json "$settings" 'd.get("codeIndent") == "4"'

e2e_focus Note.md
# Into the code block's line, at its start.
e2e_keys ctrl+Home Down Home Tab ctrl+s
e2e_wait "four spaces saved" grep -q '^    x$' "$notes/Note.md"
e2e_quit
