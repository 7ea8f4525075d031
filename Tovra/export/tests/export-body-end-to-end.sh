# export-body-end-to-end.sh - a note with front matter, a wiki link and a Mermaid diagram,
# exported beside itself from File ▸ Export To in the real program: the HTML holds no front
# matter, links the other note's export and keeps the diagram's styles; the image shows the
# diagram; Word and rich text hold the diagram as a picture; after Page Setup turns the paper,
# rich text is written on the turned paper.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes" "$XDG_CONFIG_HOME/tovra"
cat >"$notes/Trip.md" <<'NOTE'
---
title: Trip Plan
author: Ann Author
---
# Trip

Packing is in [[Packing List]].

```mermaid
graph TD
  Start --> Finish
```
NOTE
printf '# Packing List\n\n- boots\n' >"$notes/Packing List.md"
cat >"$XDG_CONFIG_HOME/tovra/settings.json" <<JSON
{"exportDestination": "beside"}
JSON

e2e_open "$notes/Trip.md"
e2e_focus Trip.md

e2e_menu File "Export To" "HTML…"
e2e_wait "Trip.html beside the note" test -s "$notes/Trip.html"
html="$notes/Trip.html"
! grep -q 'Ann Author' "$html" || e2e_fail "the front matter is in the HTML"
! grep -q '\[\[' "$html" || e2e_fail "a wiki link is left as text"
grep -q '<a href="Packing%20List.html">Packing List</a>' "$html" || e2e_fail "the wiki link does not lead to the note's export"
grep -q '<div class="diagram"><svg.*<style>' "$html" || e2e_fail "the diagram lost its styles"

e2e_focus Trip.md
e2e_menu File "Export To" "Image…"
e2e_wait "Trip.png beside the note" test -s "$notes/Trip.png"

e2e_focus Trip.md
e2e_menu File "Export To" "Word…"
e2e_wait "Trip.docx beside the note" test -s "$notes/Trip.docx"
unzip -l "$notes/Trip.docx" | grep -q 'word/media/' || e2e_fail "the Word file has no picture of the diagram"
! unzip -p "$notes/Trip.docx" word/document.xml | grep -q 'Ann Author' || e2e_fail "the front matter is in the Word file"

# Page Setup: the paper turned to landscape.
e2e_focus Trip.md
e2e_menu File "Page Setup…"
e2e_dialog
# Tab reaches the orientations as one group, two by two; the arrow keys go through it.
e2e_seek Tab "GtkCheckButton “*”"
e2e_seek Down "GtkCheckButton “*andscape”"
e2e_seek Left "GtkCheckButton “Landscape”"
e2e_keys space
e2e_seek Tab "GtkButton “_Apply”"
e2e_keys Return
e2e_wait "the page setup closed" eval '[ -z "$(windows DIALOG)" ]'

e2e_focus Trip.md
e2e_menu File "Export To" "Rich Text…"
e2e_wait "Trip.rtf beside the note" test -s "$notes/Trip.rtf"
rtf="$notes/Trip.rtf"
grep -q '\\pngblip' "$rtf" || e2e_fail "the rich text has no picture of the diagram"
! grep -q 'Ann Author' "$rtf" || e2e_fail "the front matter is in the rich text"
width=$(grep -o '\\paperw[0-9]*' "$rtf" | head -n 1 | tr -dc 0-9)
height=$(grep -o '\\paperh[0-9]*' "$rtf" | head -n 1 | tr -dc 0-9)
[ "${width:-0}" -gt "${height:-0}" ] || e2e_fail "the rich text is not on the turned paper (${width}×${height})"
e2e_quit
