# rename-heading-end-to-end.sh - Tools ▸ Rename Heading… in the real program, from the menu bar
# with the keyboard: every link to the heading follows in open and closed notes, one Undo in the
# note's window brings every file back byte for byte, and Redo brings the rename back.
source "$TOVRA_SOURCE_DIR/Tovra/links/tests/heading-notes.sh"

start_in_setup
open_tools_item "Rename Heading…"
type_in_sheet "Getting Started"
e2e_wait "the plan for the new text" eval '[ "$(last_sheet "Getting Started")" = "6 links in 5 documents True" ]'
e2e_keys Return
e2e_wait "the sheet closed" eval '! e2e_viewable "$sheet"'
e2e_wait "the rename written" grep -q 'Getting Started' "$notes/Guide.md"
expect a.md '[[Guide#Getting Started]] and [text](Guide.md#getting-started) and [use](Guide.md#use)'
expect sub/b.md 'See [setup](../Guide.md#getting-started) and [[Guide#Details]].'
expect_bytes latin.md 'Caf\xe9 [[Guide#Getting Started]]\r\nna\xefve\r\n'
expect code.md "$(printf '```\n[x](Guide.md#setup)\n```')"
e2e_wait "the open note follows" grep -q 'getting-started' "$notes/open.md"
expect open.md 'Open: [c](Guide.md#getting-started)'
e2e_wait "the note saved" grep -q '\[the setup\](#getting-started)' "$notes/Guide.md"
grep -q '^## Getting Started$' "$notes/Guide.md" || e2e_fail "Guide.md holds: $(cat "$notes/Guide.md")"
after=$(digests)

undo_in_guide
redo_in_guide "every file renamed again"

e2e_quit
echo "passed"
