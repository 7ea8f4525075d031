# theme-chrome-end-to-end.sh - a dark user theme on a light desktop in the real program: the
# page takes the theme's colour while the menu bar keeps the light chrome its dark titles are
# drawn for; then the theme file is saved broken, and the Appearance settings show the warning
# for it while the page keeps the last good look.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes"
printf '# Note\n\nA page to look at.\n' >"$notes/Note.md"
themes="$XDG_DATA_HOME/tovra/Themes"
mkdir -p "$themes" "$XDG_CONFIG_HOME/tovra"
printf '{"id": "night", "label": "Night", "extends": "github", "page": {"background": "#101418", "textPrimary": "#e0e0e0"}}\n' \
  >"$themes/night.json"
printf '{"theme": "night", "appAppearance": "light"}\n' >"$XDG_CONFIG_HOME/tovra/settings.json"

# pixel WINDOW X Y: the colour of WINDOW's pixel X, Y from its top left corner.
pixel() { import -window "$1" -crop "1x1+$2+$3" -depth 8 txt:- | tail -n 1 | grep -o '#[0-9A-F]*' | head -n 1; }
# page_pixel: the note page's colour, low and to the right, below the text.
page_pixel() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$note")"
  pixel "$note" $((WIDTH * 8 / 10)) $((HEIGHT * 85 / 100))
}
# screen_pixel X Y: the colour of the screen's pixel X, Y.
screen_pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- | tail -n 1 | grep -o '#[0-9A-F]*' | head -n 1; }
# menu_bar_pixel: the menu bar's colour, right of its last title (where e2e_menu_titles found the
# titles), inside the window and the screen.
menu_bar_pixel() {
  local WIDTH HEIGHT X Y SCREEN WINDOW right
  eval "$(xdotool getwindowgeometry --shell "$note")"
  right=$((X + WIDTH))
  [ "$right" -le "$(xdotool getdisplaygeometry | cut -d" " -f1)" ] || right=$(xdotool getdisplaygeometry | cut -d" " -f1)
  read -r _ y <<<"${e2e_title_place[Help]}"
  screen_pixel $((right - 12)) "$y"
}
# light COLOUR: the hexadecimal colour is light (its mean channel above the middle).
light() {
  local c=${1#\#}
  [ $(((16#${c:0:2} + 16#${c:2:2} + 16#${c:4:2}) / 3)) -gt 128 ]
}
# warning_pixels: how many pixels of the Appearance pane have the warning triangle's yellow.
warning_pixels() {
  import -window "$settings_window" "$e2e_scratch/settings.png"
  convert "$e2e_scratch/settings.png" -fill black -fuzz 12% +opaque '#e5a50a' -fill white -opaque '#e5a50a' \
    -format '%[fx:int(mean*w*h)]' info:
}

e2e_open "$notes/Note.md"
e2e_focus Note.md
note=$e2e_window
xdotool windowmove --sync "$note" 400 420
e2e_wait "the page in the night theme" eval '[ "$(page_pixel)" = "#101418" ]'
e2e_menu_titles
bar=$(menu_bar_pixel)
[ -z "${E2E_SHOT:-}" ] || import -window root "${E2E_SHOT%.png}-note.png"
light "$bar" || e2e_fail "the menu bar took the page's dark colour ($bar) under its dark titles"

e2e_settings
settings_window=$e2e_settings_window
# Appearance is the second tab, 209 pixels left of the middle.
e2e_settings_tab Appearance 209
[ "$(warning_pixels)" -eq 0 ] || e2e_fail "a warning shows while every theme file is good"

# A half-written save of the theme file.
printf '{"id": "night", "label": "Night", "page": {' >"$themes/night.json"
e2e_wait "the warning for night.json" eval '[ "$(warning_pixels)" -gt 20 ]'
[ "$(page_pixel)" = "#101418" ] || e2e_fail "the page lost the last good look of the theme: $(page_pixel)"
import -window "$settings_window" "${E2E_SHOT:-$e2e_scratch/settings.png}"

e2e_quit
echo "passed"
