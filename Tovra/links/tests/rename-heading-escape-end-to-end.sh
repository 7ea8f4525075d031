# rename-heading-escape-end-to-end.sh - Tools ▸ Rename Heading… in the real program on a folder
# with fifteen hundred notes that link to the heading, so that the rename takes a while: Escape
# pressed right after Return leaves the sheet open while the change is written, and the sheet
# closes once every link follows.
source "$TOVRA_SOURCE_DIR/Tovra/links/tests/heading-notes.sh"

mkdir -p "$notes/many"
for i in $(seq 1500); do printf 'Note %s: [[Guide#Setup]]\n' "$i" >"$notes/many/n$i.md"; done
renamed() { grep -l 'Guide#Getting Started' "$notes"/many/*.md | wc -l; }

start_in_setup
open_tools_item "Rename Heading…"
type_in_sheet "Getting Started"
e2e_wait "the plan for the new text" eval '[[ "$(last_sheet "Getting Started")" == "1506 links in 1505 documents True" ]]'
e2e_keys Return Escape
e2e_viewable "$sheet" || e2e_fail "Escape closed the sheet while the rename was written"
import -window root "${TOVRA_SHOTS:-$e2e_scratch}/applying.png"
e2e_wait "the sheet closed" eval '! e2e_viewable "$sheet"'
[ "$(renamed)" = 1500 ] || e2e_fail "only $(renamed) of 1500 notes follow the rename"
expect a.md '[[Guide#Getting Started]] and [text](Guide.md#getting-started) and [use](Guide.md#use)'
e2e_wait "the note saved" grep -q '\[the setup\](#getting-started)' "$notes/Guide.md"
e2e_quit
echo "passed"
