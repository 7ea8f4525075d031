# appearance-end-to-end.sh - the Appearance pane in the real program, with the mouse: Dark turns
# the open note's page dark at once, and Import Typora Theme… with a style sheet typed into the
# chooser writes the theme into the Themes folder and then shows its page colour.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes"
printf '# Note\n\nA page to look at.\n' >"$notes/Note.md"
settings="$XDG_CONFIG_HOME/tovra/settings.json"
themes="$XDG_DATA_HOME/tovra/Themes"
css="$e2e_scratch/downloads/Night-Owl.css"
mkdir -p "${css%/*}"
printf ':root { --bg-color: #204060; }\nhtml, body { background: var(--bg-color); }\n#write { color: #f0f0f0; }\n' >"$css"

# page_pixel: the note page's colour, low and to the right, below the text.
page_pixel() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$note")"
  import -window "$note" -crop 1x1+$((WIDTH * 8 / 10))+$((HEIGHT * 85 / 100)) -depth 8 txt:- | tail -n 1 | grep -o '#[0-9A-F]*' | head -n 1
}
# click X Y: clicks the settings window X and Y pixels from its top left corner.
click() { xdotool mousemove --window "$settings_window" "$1" "$2" click 1; }
setting() { sed -n "s/.*\"$1\": \\([^,]*\\),*\$/\\1/p" "$settings" 2>/dev/null; }

e2e_open "$notes/Note.md"
e2e_focus Note.md
note=$e2e_window
# Out from under the settings window, which opens at the top left.
xdotool windowmove --sync "$note" 400 420
e2e_wait "the page in the system theme" eval '[ "$(page_pixel)" = "#FFFFFF" ]'

e2e_settings
settings_window=$e2e_settings_window
# Appearance is the second tab, 209 pixels left of the middle.
e2e_settings_tab Appearance 209
eval "$(xdotool getwindowgeometry --shell "$settings_window" | grep WIDTH)"

# Dark, the last segment of the first row, at the pane's right edge.
click $((WIDTH - 84)) 122
e2e_wait "dark stored" eval '[ "$(setting appAppearance)" = "\"dark\"" ]'
e2e_wait "the page dark" eval '[ "$(page_pixel)" = "#1E1E1E" ]'

# Import Typora Theme…, third of the buttons under the theme tiles.
click 431 387
e2e_wait "the chooser" eval 'chooser=$(xdotool search --onlyvisible --name "^Choose a Typora theme" 2>/dev/null | head -n 1); [ -n "$chooser" ]'
e2e_choose_path "$chooser" "$css"
e2e_wait "the theme written" test -s "$themes/typora-night-owl.json"
python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); sys.exit(0 if d["page"]["background"] == "#204060" and d["label"] == "Night Owl (Typora)" else 1)' \
  "$themes/typora-night-owl.json" || e2e_fail "not the theme: $(cat "$themes/typora-night-owl.json")"
e2e_wait "the imported theme chosen" eval '[ "$(setting theme)" = "\"typora-night-owl\"" ]'
e2e_wait "the page in the imported colour" eval '[ "$(page_pixel)" = "#204060" ]'

e2e_quit
echo "passed"
