# conflict-review-end-to-end.sh - a note with unsaved edits whose file another program changes on
# the same lines: the conflict alert's Review Changes shows each change in the page with its Keep
# and Revert buttons; a click on Revert brings back the other program's line, one on Keep the
# user's, and once no change is left the review ends by writing the reviewed text to the file.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

mkdir -p "$e2e_scratch/notes"
note="$e2e_scratch/notes/Trip.md"
printf '# Trip\n\nPack the tent.\n\nBuy bread.\n\nCall the camp.\n' >"$note"

# The window's picture, cut from the screen, in $e2e_scratch/shot.png.
shot() {
  import -window root "$e2e_scratch/screen.png"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  convert "$e2e_scratch/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$e2e_scratch/shot.png"
}

# The values of a one-row or one-column grey picture on stdin, "PLACE VALUE" a line (0-65535).
profile() { convert - -depth 16 txt:- | awk -F'[,:() ]+' -v column="$1" 'NR > 1 { print (column ? $2 : $1), $3 }'; }

# The changes the page shows, "TOP BOTTOM MARK" a line: the rows the merge view's gutter marks
# red (#e43) as the file's text, and that mark's column.
changes() {
  shot
  convert "$e2e_scratch/shot.png" -fuzz 8% -fill black +opaque '#ee4433' -fill white -opaque '#ee4433' -colorspace gray \
    "$e2e_scratch/red.png"
  local mark
  mark=$(convert "$e2e_scratch/red.png" -scale "${WIDTH}x1!" miff:- | profile 0 | awk 'mark == "" && $2 > 0 { mark = $1 } END { print mark }')
  [ -n "$mark" ] || return 0
  convert "$e2e_scratch/red.png" -scale "1x${HEIGHT}!" miff:- | profile 1 |
    awk -v mark="$mark" '$2 > 0 { if (top == "" || $1 > last + 1) { if (top != "") print top, last, mark; top = $1 } last = $1 }
      END { if (top != "") print top, last, mark }'
}

# The buttons of the change at rows TOP-BOTTOM right of MARK, "X Y" a line from left to right: the
# runs of columns partly in the page's own colour (taken beside the mark, above the change), as
# only a button's face is inside the change's tinted rows, whose face shows a label of another
# colour.
buttons() {
  local top=$1 bottom=$2 mark=$3 page face first height
  page=$(convert "$e2e_scratch/shot.png" -format "%[pixel:p{$((mark + 6)),$((top - 4))}]" info:)
  convert "$e2e_scratch/shot.png" -crop "${WIDTH}x$((bottom - top + 1))+0+${top}" +repage -fuzz 1% \
    -fill white -opaque "$page" -fill black +opaque white -colorspace gray "$e2e_scratch/band.png"
  convert "$e2e_scratch/band.png" -scale "${WIDTH}x1!" miff:- | profile 0 |
    awk -v mark="$mark" '$1 > mark && $2 > 0 && $2 < 65535 { if (from == "" || $1 > to + 1) { if (from != "") print from, to; from = $1 } to = $1 }
      END { if (from != "") print from, to }' |
    while read -r from to; do
      # The face: the rows mostly in the page's colour; the click goes to its middle.
      face=$(convert "$e2e_scratch/band.png" -crop "$((to - from + 1))x$((bottom - top + 1))+${from}+0" +repage \
        -scale "1x$((bottom - top + 1))!" miff:- | profile 1 |
        awk '$2 > 16384 { if (first == "") first = $1; last = $1 } END { if (first != "") print first, last - first + 1 }')
      [ -n "$face" ] || continue
      read -r first height <<<"$face"
      [ "$(convert "$e2e_scratch/band.png" -crop "$((to - from + 1))x${height}+${from}+${first}" +repage \
        -format '%[fx:mean < 0.97]' info:)" = 1 ] || continue
      echo "$(((from + to) / 2)) $((top + first + height / 2))"
    done
}

# count_buttons N: the page shows N changes, each with its two buttons.
count_buttons() {
  local want=$1 n=0 line
  while read -r line; do
    # shellcheck disable=SC2086 # the three numbers of the change
    [ "$(buttons $line | wc -l)" -eq 2 ] || return 1
    n=$((n + 1))
  done < <(changes)
  [ "$n" -eq "$want" ]
}

# click_button WHICH THEN: clicks the first change's button WHICH (1 Keep, 2 Revert) until THEN
# (a test) holds; a click a busy server gave the page before it could take it is given again.
click_button() {
  local which=$1 check=$2 at deadline
  # shellcheck disable=SC2046 # the three numbers of the change
  at=$(buttons $(changes | sed -n 1p) | sed -n "${which}p")
  [ -n "$at" ] || e2e_fail "no button $which on the first change"
  for _ in 1 2 3; do
    # shellcheck disable=SC2086 # X Y
    xdotool mousemove --window "$window" $at click 1
    deadline=$((SECONDS + 8))
    while [ "$SECONDS" -lt "$deadline" ]; do
      eval "$check" && return 0
      sleep 0.1
    done
  done
  e2e_wait "the click on button $which" eval "$check"
}

e2e_on_failure() {
  echo "--- the note:"
  cat "$note"
  echo "--- the journal:"
  grep -r . "$XDG_DATA_HOME/tovra/Journal" 2>/dev/null | head -n 20
}

e2e_open "$note"
e2e_focus Trip.md
window=$(xdotool search --onlyvisible --name '^Trip.md$' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$window")"
# A click below the text gives the page the keyboard with the caret at the end, where the first
# edit goes: WebKit may hand the page that click after keys pressed at once, so the keys that
# move the caret wait until the edit shows the click was taken. The second edit goes into the
# third line.
xdotool mousemove --window "$window" $((WIDTH * 3 / 4)) $((HEIGHT * 3 / 4)) click 1
e2e_keys ctrl+End
xdotool type --delay 20 'Leave at six.'
# The unsaved text reaches the journal once the document holds it.
e2e_wait "the last line in the document" grep -rqs 'Leave at six.' "$XDG_DATA_HOME/tovra/Journal"
e2e_keys ctrl+Home Down Down End
xdotool type --delay 20 ' And the stove.'
e2e_wait "the edits in the document" grep -rqs 'Pack the tent. And the stove.' "$XDG_DATA_HOME/tovra/Journal"

printf '# Trip\n\nPack the tent and the mat.\n\nBuy bread.\n\nCall the camp.\nLeave at seven.\n' >"$note"
e2e_dialog "GtkButton “Review Changes”"
e2e_keys Return
e2e_wait "the alert closed" eval '[ -z "$(windows DIALOG)" ]'
e2e_wait "two changes with their buttons" count_buttons 2

click_button 2 'count_buttons 1'
click_button 1 'count_buttons 0'
e2e_wait "the reviewed text in the file" eval \
  '[ "$(cat "$note")" = "$(printf "# Trip\n\nPack the tent and the mat.\n\nBuy bread.\n\nCall the camp.\nLeave at six.")" ]'
e2e_wait "the note saved" eval '[ -n "$(xdotool search --onlyvisible --name "^Trip.md\$" 2>/dev/null)" ]'
[ -z "$(windows DIALOG)" ] || e2e_fail "a dialog came up"
e2e_quit
echo "passed"
