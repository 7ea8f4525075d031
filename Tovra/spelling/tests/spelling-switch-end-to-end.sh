# spelling-switch-end-to-end.sh - spell checking switched on in the Editor settings of the real
# program, from the keyboard: the misspellings already in the open note are underlined in red at
# once, with nothing typed.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes" "$XDG_CONFIG_HOME/tovra"
printf 'Teh cat sat on teh mat.\n' >"$notes/Note.md"
printf '{"spellCheck": false}\n' >"$XDG_CONFIG_HOME/tovra/settings.json"
settings="$XDG_CONFIG_HOME/tovra/settings.json"

# red_pixels: how many pixels of the note's window on screen have the underline's red.
red_pixels() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$note")"
  import -window root -crop "$((1280 - X))x$((1024 - Y))+$X+$Y" "$e2e_scratch/note.png"
  convert "$e2e_scratch/note.png" -fill black -fuzz 15% +opaque '#e01b24' -fill white -opaque '#e01b24' \
    -format '%[fx:int(mean*w*h)]' info:
}
setting() { sed -n "s/.*\"$1\": \\([^,}]*\\).*/\\1/p" "$settings" 2>/dev/null; }

e2e_open "$notes/Note.md"
e2e_focus Note.md
note=$e2e_window
# Below the settings window, which opens at the top left.
xdotool windowmove --sync "$note" 300 700
e2e_wait "the note's text on screen" eval '[ -n "$(red_pixels)" ]'
[ "$(red_pixels)" -eq 0 ] || e2e_fail "red shows while spell checking is off"

e2e_settings
settings_window=$e2e_settings_window
# Editor is the third tab, 138 pixels left of the middle.
e2e_settings_tab Editor 138
eval "$(xdotool getwindowgeometry --shell "$settings_window" | grep WIDTH)"
e2e_wait "the Editor pane holds the keyboard" e2e_holds_keyboard "$settings_window"
# The pane's first control, after the tabs; the stored setting tells it was this one.
e2e_seek Tab GtkSwitch
e2e_keys space
e2e_wait "spell checking stored" eval '[ "$(setting spellCheck)" = "true" ]'
# The settings window covers the note: closed with its × at the top right.
xdotool mousemove --window "$settings_window" $((WIDTH - 24)) 28 click 1
e2e_wait "the settings window closed" eval '! e2e_viewable "$settings_window"'
e2e_wait "the misspellings already in the note underlined" eval '[ "$(red_pixels)" -gt 10 ]'
[ -z "${E2E_SHOT:-}" ] || import -window root "$E2E_SHOT"

e2e_quit
echo "passed"
