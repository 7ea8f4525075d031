# reveal-match-end-to-end.sh - Find in Folder in the real program, with the keyboard: a result
# opened with Return has the page select the match on its line, so the replacement typed over it
# and Ctrl+S put it into the file at that place.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes"
printf '# A\n\nnothing here\n' >"$notes/A.md"
{
  for i in $(seq 1 39); do echo "line $i"; done
  echo "the old needle stays"
  for i in $(seq 41 80); do echo "line $i"; done
} >"$notes/B.md"

# What the window shows, cut to its part WIDTHxHEIGHT+X+Y (counted from the window's corner).
shot() {
  local window at
  window=$(xdotool search --onlyvisible --name '^A\.md$' 2>/dev/null | head -n 1)
  at=$(xdotool getwindowgeometry --shell "$window" | awk -F= '/^[XY]=/ {printf "%s ", $2}')
  set -- "$1" $at
  import -window root "$e2e_scratch/shot.png"
  local size=${1%%+*} x=${1#*+} y
  y=${x#*+}
  x=${x%%+*}
  convert "$e2e_scratch/shot.png" -crop "${size}+$((x + $2))+$((y + $3))" +repage "$e2e_scratch/part.png"
}
# The dark pixels of the sidebar under the search field, where the results are listed.
listed() {
  shot 260x80+0+120
  convert "$e2e_scratch/part.png" -threshold 60% -negate -format '%[fx:round(mean*w*h)]' info:
}
# The top of the selected result row (the selection's blue) in the sidebar, or nothing.
selected_top() {
  shot 260x300+0+120
  convert "$e2e_scratch/part.png" -fuzz 8% -fill black +opaque '#3584e4' -fill white -opaque '#3584e4' \
    -format '%[fx:round(mean*w*h)] %@' info: | awk '$1 > 1000 { split($2, g, "+"); print g[3] }'
}

e2e_open "$notes/A.md"
e2e_focus A.md
e2e_keys ctrl+shift+f
empty=$(listed)
xdotool type --delay 20 "needle"
e2e_keys Return
e2e_wait "the results" eval '[ "$(listed)" -gt $((empty + 200)) ]'

# Down leaves the field for the file's row; further Downs reach the match under it, the last row.
e2e_keys Down
e2e_wait "a selected row" eval '[ -n "$(selected_top)" ]'
first=$(selected_top)
e2e_wait "the match's row" eval 'e2e_keys Down; [ "$(selected_top)" -gt "$first" ]'
e2e_keys Return
e2e_wait "B.md in the page" eval '[ "$(grep -c " editable$" "$e2e_trace")" -ge 2 ]'

xdotool type --delay 20 "pin"
e2e_keys ctrl+s
e2e_wait "the save" eval '[ "$(sed -n 40p "$notes/B.md")" = "the old pin stays" ]'
[ "$(sed -n 1p "$notes/B.md")" = "line 1" ] || e2e_fail "typed at the wrong place: $(head -n 1 "$notes/B.md")"
[ "$(wc -l <"$notes/B.md")" -eq 80 ] || e2e_fail "the file has $(wc -l <"$notes/B.md") lines"

e2e_quit
echo "passed"
