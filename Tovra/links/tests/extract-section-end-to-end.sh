# extract-section-end-to-end.sh - Tools ▸ Extract Section… in the real program, from the menu bar
# with the keyboard, Return pressed right after the name: the section moves to a new note, the
# links into it point there, one Undo in the note's window removes the new note and brings every
# file back byte for byte, and Redo writes the same bytes again.
source "$TOVRA_SOURCE_DIR/Tovra/links/tests/heading-notes.sh"

start_in_setup
open_tools_item "Extract Section…"
type_in_sheet "sub/Setup.md"
# Return at once, while the plan for the typed name is still being made: it applies that plan.
e2e_keys Return
e2e_wait "the sheet closed" eval '! e2e_viewable "$sheet"'
[ "$(last_sheet sub/Setup.md)" = "Lines 5-11 move to “Setup.md” · 7 links in 5 documents True" ] ||
  e2e_fail "the plan applied was not the typed name's: $(last_sheet)"
e2e_wait "the new note written" test -f "$notes/sub/Setup.md"
expect sub/Setup.md "$(printf '## Setup\n\nInstall it, see [b](b.md).\n\n### Details\n\nMore.')"
expect a.md '[[Setup#Setup]] and [text](sub/Setup.md#setup) and [use](Guide.md#use)'
expect sub/b.md 'See [setup](Setup.md#setup) and [[Setup#Details]].'
expect_bytes latin.md 'Caf\xe9 [[Setup#Setup]]\r\nna\xefve\r\n'
expect code.md "$(printf '```\n[x](Guide.md#setup)\n```')"
e2e_wait "the open note follows" grep -q 'sub/Setup.md' "$notes/open.md"
expect open.md 'Open: [c](sub/Setup.md#setup)'
e2e_wait "the note saved" grep -q 'sub/Setup.md#setup' "$notes/Guide.md"
expect Guide.md "$(printf '# Guide\n\nIntro, then [the setup](sub/Setup.md#setup).\n\n[[sub/Setup]]\n\n## Use\n\nUse it.')"
[ "$(head -c 3 "$notes/sub/Setup.md" | od -An -tx1)" != " ef bb bf" ] || e2e_fail "the new note has a byte-order mark"
after=$(digests)

undo_in_guide
[ ! -e "$notes/sub/Setup.md" ] || e2e_fail "the new note is still there"
redo_in_guide "the section moved again"

e2e_quit
echo "passed"
