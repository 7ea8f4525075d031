# pdf-finishing-end-to-end.sh - a PDF export of an eight-page note in the real program, finished:
# "N of M" in every footer, the outline of the headings and the links into the note; then, with
# exports going beside the note (the settings file edited from outside), the PDF written there
# without a panel and replaced unasked the next time.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"
source "$TOVRA_SOURCE_DIR/Tovra/export/tests/pdf-options.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes" "$XDG_CONFIG_HOME/tovra"
{
  printf '# Field Guide\n\n## Contents\n\n'
  for s in 1 2 3 4 5; do printf -- '- [Go to section %s](#section-%s)\n' "$s" "$s"; done
  printf '\nSee [the guide site](https://example.org/guide).\n\n'
  for s in 1 2 3 4 5; do
    printf '## Section %s\n\nafter-s%s opens the section.\n\n' "$s" "$s"
    for d in 1 2; do
      printf '### Detail %s.%s\n\n' "$s" "$d"
      for p in $(seq 1 26); do printf 'More words about the birds of the high valleys and their calls. '; done
      printf '\n\n'
    done
  done
} >"$notes/Guide.md"
settings="$XDG_CONFIG_HOME/tovra/settings.json"
cat >"$settings" <<'JSON'
{"exportDestination": "ask", "afterExport": "nothing", "printFooter": "${pageNo} of ${totalPages}"}
JSON

export G_MESSAGES_DEBUG=tovra
e2e_open "$notes/Guide.md"
e2e_focus Guide.md

finished() { pdfinfo "$1" 2>/dev/null | grep -q '^Creator: *Tovra$'; }

# Without --clearmodifiers: its restoring of the modifiers can swallow the chord's.
pdf_export_through_options "PDF Options" "$notes/Exported.pdf" e2e_chord ctrl+alt+e
e2e_wait "Exported.pdf finished" finished "$notes/Exported.pdf"

pdf="$notes/Exported.pdf"
pages=$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')
[ "$pages" -ge 7 ] || e2e_fail "the PDF has $pages pages"
for n in $(seq 1 "$pages"); do
  pdftotext -f "$n" -l "$n" "$pdf" - | grep -qx "$n of $pages" || e2e_fail "page $n has no footer \"$n of $pages\""
done
pdftotext "$pdf" - | grep -q 'qz[0-9]*[ab]' && e2e_fail "token text left in the PDF"
qpdf --json "$pdf" >"$e2e_scratch/pdf.json" || e2e_fail "qpdf cannot read the PDF"
python3 - "$e2e_scratch/pdf.json" <<'PY' || e2e_fail "the outline is not as the headings are"
import json, sys
doc = json.load(open(sys.argv[1]))
titles = []
def walk(items, depth):
    for item in items:
        titles.append((depth, item["title"]))
        walk(item["kids"], depth + 1)
walk(doc["outlines"], 0)
expected = [(0, "Field Guide"), (1, "Contents")]
for s in range(1, 6):
    expected.append((1, f"Section {s}"))
    expected += [(2, f"Detail {s}.{d}") for d in (1, 2)]
assert titles == expected, titles
for item in doc["outlines"]:
    assert item["dest"][1] == "/XYZ", item
PY
qpdf --show-npages "$pdf" >/dev/null || e2e_fail "qpdf cannot count the pages"
qpdf --json=2 --json-key=qpdf "$pdf" >"$e2e_scratch/objects.json" || e2e_fail "qpdf cannot list the objects"
links=$(grep -c '"/Subtype": "/Link"' "$e2e_scratch/objects.json")
[ "$links" -ge 6 ] || e2e_fail "the PDF has $links links, not the contents' five and the web link"
grep -q '"/URI": "u:https://example.org/guide"' "$e2e_scratch/objects.json" || e2e_fail "the web link lost its address"
[ -z "$(ls -A "$notes" | grep '^\.')" ] || e2e_fail "a hidden file stayed beside the export"

# Beside the note, without a panel; the store takes the outside edit (the keys wait until it
# has: the program hears of the file's change a moment after it).
taken() { grep -c '^.*settings: outside changes taken' "$e2e_scratch/run.log" || true; }
before_edit=$(taken)
sed -i 's/"exportDestination": "ask"/"exportDestination": "beside"/' "$settings"
e2e_wait "the program took the edited settings" eval '[ "$(taken)" -gt "$before_edit" ]'
e2e_focus Guide.md
go() {
  e2e_chord ctrl+alt+e
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    options=$(xdotool search --onlyvisible --name '^PDF Options$' 2>/dev/null | head -n 1)
    if [ -n "$options" ]; then
      e2e_holds_keyboard "$options" && e2e_keys Return
      return 0
    fi
    [ -e "$notes/Guide.pdf" ] && return 0
    sleep 0.1
  done
  return 1
}
e2e_wait "an export beside the note" go
e2e_wait "Guide.pdf finished" finished "$notes/Guide.pdf"
[ -z "$(windows DIALOG | grep -v "^$options ")" ] || e2e_fail "a panel was shown for an export beside the note"
# A replacement is a new file moved into place: another inode. The keys may come while the
# first export still finishes, when the command is off: pressed again until the file changed.
before=$(stat -c %i "$notes/Guide.pdf")
replaced() { [ "$(stat -c %i "$notes/Guide.pdf")" != "$before" ] && finished "$notes/Guide.pdf"; }
again() {
  local deadline=$((SECONDS + 10))
  e2e_chord ctrl+alt+e
  until replaced; do
    options=$(xdotool search --onlyvisible --name '^PDF Options$' 2>/dev/null | head -n 1)
    [ -z "$options" ] || { e2e_holds_keyboard "$options" && e2e_keys Return; }
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
e2e_focus Guide.md
e2e_wait "Guide.pdf replaced by a second export beside the note" again
e2e_quit
