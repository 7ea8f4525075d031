# link-check-end-to-end.sh - Tools ▸ Check Links… in the real program, reached with the keyboard:
# a note with a missing file and a missing heading beside a good image lists both problems on
# their lines; each opened from its row selects its link in the page, typing replaces it, and
# after a save the check run again finds nothing.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"
export G_MESSAGES_DEBUG=tovra

notes="$e2e_scratch/notes"
mkdir -p "$notes"
printf '# Note\n\n[gone](missing.md)\n\n[away](#not-here)\n\n![pic](pic.png)\n' >"$notes/Note.md"
convert -size 4x4 xc:red "$notes/pic.png"

# The last check's event line: "summary|file:line file:line …".
last_check() {
  grep -a '"event":"documentCheck"' "$e2e_scratch/run.log" | tail -n 1 | sed 's/^[^{]*//' |
    python3 -c 'import json, os, sys; e = json.load(sys.stdin); print(e["summary"] + "|" + " ".join(os.path.basename(r["file"]) + ":" + str(r["line"]) for r in e["rows"]))'
}
checks() { grep -ac '"event":"documentCheck"' "$e2e_scratch/run.log" || true; }

# Tools is eight menus to the right of the first; Check Links…, its first item, is the one
# chosen when it opens.
open_check_links() { e2e_menu Tools "Check Links…"; }

e2e_open "$notes/Note.md"
e2e_focus Note.md

open_check_links
e2e_wait "the first check" eval '[ "$(checks)" -ge 1 ]'
[ "$(last_check)" = "2 issues · 1 document checked|Note.md:3 Note.md:5" ] || e2e_fail "first check: $(last_check)"

# Each row opens its link selected in the page; typing replaces it, and a save lets the page
# finish with the keys before the next row is opened.
e2e_focus "Document Check"
e2e_keys Down Return
e2e_focus Note.md
xdotool type --delay 20 "fixed"
e2e_keys ctrl+s
e2e_wait "the first save" grep -q "^fixed$" "$notes/Note.md"
e2e_focus "Document Check"
e2e_keys Down Return
e2e_focus Note.md
xdotool type --delay 20 "also fixed"
e2e_keys ctrl+s
e2e_wait "the second save" grep -q "^also fixed$" "$notes/Note.md"
grep -q "missing.md\|not-here" "$notes/Note.md" && e2e_fail "the links are still there: $(cat "$notes/Note.md")"
grep -q "^fixed$" "$notes/Note.md" || e2e_fail "the first link was not replaced: $(cat "$notes/Note.md")"

# Checking again from the menu runs the open window's check once more.
e2e_focus Note.md
before=$(checks)
open_check_links
e2e_wait "the second check" eval '[ "$(checks)" -gt "$before" ]'
[ "$(last_check)" = "No issues · 1 document checked|" ] || e2e_fail "second check: $(last_check)"

e2e_quit
echo "passed"
