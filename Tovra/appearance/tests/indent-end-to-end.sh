# indent-end-to-end.sh - "Indent first line of paragraphs" in the real program: the note's own
# paragraph after its first starts further right than with the setting off, while its list items
# and quote stay where they were (their markers and text do not run into each other).
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes" "$XDG_CONFIG_HOME/tovra"
printf 'The first paragraph.\n\nA paragraph of plain words.\n\n- One item\n- Two items\n\n> A quoted line\n' >"$notes/Note.md"

# lines INDENT: leaves in `e2e_ink` the ink lines of the note's window, the program started with the
# setting INDENT.
lines() {
  # Without the sidebar, whose lines would share the page's rows.
  printf '{"indentFirstLine": %s, "sidebarVisible": false}\n' "$1" >"$XDG_CONFIG_HOME/tovra/settings.json"
  e2e_open "$notes/Note.md"
  e2e_focus Note.md
  e2e_ink_settled Note.md
  [ -z "${E2E_SHOT:-}" ] || import -window root "${E2E_SHOT%.png}-$1.png"
  e2e_quit
}

lines false
plain=$e2e_ink
lines true
indented=$e2e_ink
python3 - "$plain" "$indented" <<'PY' || e2e_fail "$(printf 'not only the paragraph moved:\noff:\n%s\non:\n%s' "$plain" "$indented")"
import sys
off, on = ([list(map(int, l.split())) for l in text.splitlines()] for text in sys.argv[1:])
assert len(off) == len(on) > 6
# A line moved when it starts elsewhere; the caret, blinking at the start of the first line, may
# lengthen that line by a pixel or two.
moved = [(a, b) for a, b in zip(off, on) if abs(a[2] - b[2]) > 2]
# The second paragraph alone (the first is never indented), by a good part of an em; the list
# and quote below it stay.
assert len(moved) == 1, moved
(a, b), = moved
assert abs(a[0] - b[0]) <= 2 and b[2] - a[2] >= 10, moved
assert len([l for l in off if l[0] > a[1]]) >= 3, "the list and quote not below the paragraph"
PY
echo "passed"
