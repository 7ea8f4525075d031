# window-place-end-to-end.sh - the real program under a window manager, on a screen lower than
# its windows want: Settings and Document Check open whole on the screen and in its middle; a
# note window resized, closed and opened again comes back at its size, and so it does after a
# quit and a relaunch that restores the windows. E2E_SHOTS=FOLDER keeps a screenshot of each.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"
export G_MESSAGES_DEBUG=tovra

mkdir -p "$XDG_CONFIG_HOME/tovra"
echo '{"aiOffered": true, "onLaunch": "restore"}' >"$XDG_CONFIG_HOME/tovra/settings.json"
note="$e2e_scratch/Note.md"
printf '# Note\n\n[gone](missing.md)\n' >"$note"
read -r screen_width screen_height < <(xdpyinfo | awk '/dimensions:/ { split($2, s, "x"); print s[1], s[2] }')

shot() { [ -z "${E2E_SHOTS:-}" ] || import -window root "$E2E_SHOTS/$1.png"; }

# frame WINDOW: "X Y WIDTH HEIGHT" of WINDOW with the frame the window manager drew around it.
frame() {
  local x y width height left right top bottom
  x=$(xwininfo -id "$1" | awk '/Absolute upper-left X/ { print $NF }')
  y=$(xwininfo -id "$1" | awk '/Absolute upper-left Y/ { print $NF }')
  width=$(xwininfo -id "$1" | awk '/^ *Width:/ { print $NF }')
  height=$(xwininfo -id "$1" | awk '/^ *Height:/ { print $NF }')
  read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d , ; echo 0 0 0 0)
  echo "$((x - ${left:-0})) $((y - ${top:-0})) $((width + ${left:-0} + ${right:-0})) $((height + ${top:-0} + ${bottom:-0}))"
}

# centred WINDOW: WINDOW's frame lies whole on the screen, in its middle give or take a pixel.
centred() {
  local x y width height
  read -r x y width height < <(frame "$1")
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + width)) -le "$screen_width" ] && [ $((y + height)) -le "$screen_height" ] &&
    [ $(((screen_width - width - 2 * x) ** 2)) -le 4 ] && [ $(((screen_height - height - 2 * y) ** 2)) -le 4 ]
}

# sized WINDOW WIDTH HEIGHT: the window itself (without the frame) is WIDTH × HEIGHT.
sized() { xdotool getwindowgeometry "$1" 2>/dev/null | grep -q "Geometry: $2x$3\$"; }

# session_keeps WIDTH HEIGHT: the saved window session holds the note's window at that size.
session_keeps() {
  python3 - "$XDG_CONFIG_HOME/tovra/session.json" "$1" "$2" <<'PY' 2>/dev/null
import json, sys
frame = json.load(open(sys.argv[1]))["windows"][0]["state"]["windowFrame"]
sys.exit(0 if (frame["width"], frame["height"]) == (int(sys.argv[2]), int(sys.argv[3])) else 1)
PY
}

window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }

# look WINDOW: the window's geometry as xdotool and the window manager's frame tell it.
look() { echo "$(xdotool getwindowgeometry "$1" | tr '\n' ' ')frame $(frame "$1")"; }

# close_window TITLE: closes the window as its title bar's button does (the window manager's
# close, Alt+F4 in openbox) and waits until it went.
close_window() {
  local window
  window=$(window_named "$1")
  e2e_focus "$1"
  e2e_chord alt+F4
  e2e_wait "$1 closed" eval '! e2e_viewable "$window"'
}

e2e_open "$note"
e2e_focus Note.md
echo "screen ${screen_width}x${screen_height}; the note: $(look "$(window_named Note.md)")"

# Settings, on General, and its tallest tab's room below where it opened.
e2e_opening General e2e_chord ctrl+comma
settings=$e2e_opened
e2e_wait "Settings centred on the screen ($(look "$settings"))" centred "$settings"
echo "Settings: $(look "$settings")"
shot settings
close_window General

# Tools ▸ Check Links…
e2e_focus Note.md
e2e_menu Tools "Check Links…"
e2e_wait "the Document Check window" eval '[ -n "$(window_named "Document Check")" ]'
check=$(window_named "Document Check")
e2e_wait "Document Check centred on the screen ($(look "$check"))" centred "$check"
echo "Document Check: $(look "$check")"
shot document-check
close_window "Document Check"

# The note resized by the user, closed, and opened again.
window=$(window_named Note.md)
xdotool windowsize "$window" 780 480
e2e_wait "the note at 780 × 480" sized "$window" 780 480
close_window Note.md
"$e2e_program" "$note" >>"$e2e_scratch/run.log" 2>&1
e2e_wait "the note's window again" eval '[ -n "$(window_named Note.md)" ]'
window=$(window_named Note.md)
e2e_wait "the note reopened at 780 × 480 ($(look "$window"))" sized "$window" 780 480
echo "reopened: $(look "$window")"
shot reopened

# Resized again and quit: the relaunch restores the window at that size.
xdotool windowsize "$window" 820 520
e2e_wait "the note at 820 × 520" sized "$window" 820 520
e2e_wait "the session keeps 820 × 520" session_keeps 820 520
e2e_quit
e2e_open
e2e_wait "the restored note's window" eval '[ -n "$(window_named Note.md)" ]'
window=$(window_named Note.md)
e2e_wait "the note restored at 820 × 520 ($(look "$window"))" sized "$window" 820 520
echo "restored: $(look "$window")"
shot restored
e2e_quit
echo "passed"
