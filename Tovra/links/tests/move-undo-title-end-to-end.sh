# move-undo-title-end-to-end.sh - the Edit menu's Undo names what Ctrl+Z undoes after File ▸ Move
# To… in the real program: a note moved in one of two windows on it, then the other window's note
# clicked into, reads plain Undo, and Ctrl+Z there takes back only that window's typing; back in
# the first window, a click into the note reads plain Undo too, and Ctrl+Z leaves the move.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes"
printf 'Alpha.\n' >"$notes/a.md"
printf 'Beta.\n' >"$notes/b.md"
shot() { import -window root "${TOVRA_SHOTS:-$e2e_scratch}/$1.png"; }

# click_into WINDOW X Y WIDGET: gives WINDOW the keyboard and clicks at X,Y in it until WIDGET
# (a pattern) has the keyboard there.
click_into() {
  local window=$1 x=$2 y=$3 want=$4
  e2e_wait "the window holds the keyboard" e2e_holds_keyboard "$window"
  e2e_wait "$want has the keyboard" eval 'xdotool mousemove --window "$window" "$x" "$y" click 1; [[ "$(e2e_focused)" == $want ]]'
}

# undo_title: what Edit ▸ Undo reads in the focused window; the menus closed again.
undo_title() {
  e2e_menu_to Edit "Undo*" >&2
  local item
  item=$(e2e_focused)
  e2e_keys Escape Escape
  e2e_wait "the menus closed" eval '[ -z "$(windows MENU)" ]'
  echo "${item#menu Edit ▸ }"
}

e2e_open "$notes/a.md"
e2e_focus a.md
first=$e2e_window
e2e_menu Window "New Window for Document"
e2e_wait "a second window on a.md" eval '[ "$(xdotool search --onlyvisible --name "^a.md\$" 2>/dev/null | wc -l)" = 2 ]'
second=$(xdotool search --onlyvisible --name '^a.md$' | grep -vx "$first" | head -n 1)

# Typing in the second window, saved: what its Ctrl+Z takes back.
click_into "$second" 600 300 WebKitWebView
e2e_chord ctrl+End
xdotool type --delay 20 "typed"
e2e_chord ctrl+s
e2e_wait "the typing saved" grep -q typed "$notes/a.md"

click_into "$first" 600 300 WebKitWebView
e2e_move_to "$notes/z.md"

# The other window, the caret in its note.
click_into "$second" 600 300 WebKitWebView
title=$(undo_title)
echo "second window, caret in the note: $title"
shot other-window
click_into "$second" 600 300 WebKitWebView
e2e_chord ctrl+z
e2e_chord ctrl+s
e2e_wait "the undo saved" eval '! grep -q typed "$notes/z.md"'
[ -f "$notes/z.md" ] && [ ! -e "$notes/a.md" ] || e2e_fail "Ctrl+Z in the note undid the move"
[ "$title" = Undo ] || e2e_fail "Edit ▸ Undo read “$title” while Ctrl+Z undid the note's typing"

# The first window, where the move was made: typing there, then the title with the caret in
# its note.
click_into "$first" 600 300 WebKitWebView
e2e_chord ctrl+End
xdotool type --delay 20 "more"
e2e_chord ctrl+s
e2e_wait "the typing saved" grep -q more "$notes/z.md"
title=$(undo_title)
echo "first window, caret in the note: $title"
shot first-window
[ "$title" = Undo ] || e2e_fail "with the caret in the note Edit ▸ Undo read “$title”"
click_into "$first" 600 300 WebKitWebView
e2e_chord ctrl+z
e2e_chord ctrl+s
e2e_wait "the undo saved" eval '! grep -q more "$notes/z.md"'
[ -f "$notes/z.md" ] && [ ! -e "$notes/a.md" ] || e2e_fail "Ctrl+Z in the note undid the move"
e2e_quit
echo "passed"
