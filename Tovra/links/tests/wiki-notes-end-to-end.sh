# wiki-notes-end-to-end.sh - wiki links and embedded notes in the real program: in the formatted
# view a wiki link shows its display text and an embedded note shows formatted (a screenshot kept
# beside the test's output); a Ctrl+click on a link to a missing note in a subfolder creates it
# from the sheet, and its window finds the note that links to it in its backlinks; a click on
# that backlink opens the linking note at the linking line.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"
export G_MESSAGES_DEBUG=tovra

notes="$e2e_scratch/notes"
mkdir -p "$notes" "$XDG_CONFIG_HOME/tovra"
printf '{"showBacklinks": true, "obsidian": true}\n' >"$XDG_CONFIG_HOME/tovra/settings.json"
printf -- '---\ntitle: hidden\n---\n# Journal heading\n\nSome **bold** words and a formula $x^2$.\n' >"$notes/Journal.md"
# Lines of links one under the other: a click at the text column's left edge below the embed
# meets one of them wherever the lines wrap.
{
  printf '# Start\n\nSee [[Journal|my journal]] today.\n\n![[Journal]]\n\n'
  for i in $(seq 16); do printf '[[newdir/Fresh Idea|a new idea to write down and keep for later, well worth a note of its own]]\n'; done
} >"$notes/Start.md"
log="$e2e_scratch/run.log"
shots="${TOVRA_SHOTS:-$PWD}"
look="$e2e_scratch/look.png"

# accent_rows X Y HEIGHT: how many pixels of the column X, from Y down HEIGHT, have the
# accent colour of the embed's border.
accent_rows() {
  import -window root "$look"
  convert "$look" -crop "1x$3+$1+$2" txt:- | grep -ci '#5296E8' || true
}

# inked X Y W H: the rectangle of the screen holds something drawn (it is not all background).
inked() {
  import -window root "$look"
  [ "$(convert "$look" -crop "${3}x$4+$1+$2" -format '%[fx:mean < 0.97]' info:)" = 1 ]
}

# clicked TEST X Y [KEY]: clicks at X Y in the window $clicking (holding KEY) and looks a few
# seconds for TEST to hold: a click a busy X server delivered before the page could take it is
# lost, so the caller's wait clicks again.
clicked() {
  local deadline=$((SECONDS + 5))
  xdotool mousemove --window "$clicking" "$2" "$3"
  if [ -n "${4:-}" ]; then xdotool keydown "$4" click 1 keyup "$4"; else xdotool click 1; fi
  until eval "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

e2e_open "$notes/Start.md"
e2e_focus Start.md
start=$e2e_window
e2e_wait "the embedded note read" grep -qa "wiki note read: Journal.md" "$log"
# The embed's border runs down the left of the text column once its note is drawn: a heading and
# a paragraph are taller than the empty box it starts as.
e2e_wait "the embedded note drawn" eval '[ "$(accent_rows 297 80 400)" -gt 60 ]'
import -window root "$shots/wiki-notes-formatted.png"
echo "screenshot: $shots/wiki-notes-formatted.png"

# Ctrl+click on a link to the missing note: the sheet offers to create it in "newdir".
clicking=$start
e2e_wait "the creation sheet" clicked '[ -n "$(windows DIALOG)" ]' 310 520 Control_L
e2e_dialog
e2e_keys Return
e2e_wait "the note made" test -f "$notes/newdir/Fresh Idea.md"
e2e_wait "the new note's backlinks name Start" \
  grep -qa "backlinks of $notes/newdir/Fresh Idea.md: \[{\"line\":7,\"name\":\"Start\"" "$log"
grep -qa "backlinks of $notes/newdir/Fresh Idea.md: \[\]" "$log" && e2e_fail "the new note's panel was empty first"
# The panel's fourth row, the backlink of line 10, drawn.
e2e_wait "the backlinks drawn" inked 350 598 300 12
import -window root "$shots/wiki-notes-new-note.png"
echo "screenshot: $shots/wiki-notes-new-note.png"

# A click on the backlink of line 10 (the panel's fourth row) brings Start forward with its caret
# on that line.
clicking=$(xdotool search --onlyvisible --name '^Fresh Idea.md$' | head -n 1)
e2e_wait "Start shown at the linking line" clicked 'grep -qa "link line revealed: 10" "$log"' 520 604
e2e_wait "Start's tab in front" eval 'xdotool search --onlyvisible --name "^Start.md\$" >/dev/null'
import -window root "$shots/wiki-notes-backlink-opened.png"
echo "screenshot: $shots/wiki-notes-backlink-opened.png"

e2e_quit
echo "passed"
