# pandoc-end-to-end.sh - pandoc in the real program, from the menu bar with the keyboard: File ▸
# Export To ▸ OpenDocument… asks where, takes a typed name and pandoc writes the file; File ▸
# Import… of a Word file with a picture opens an untitled window holding its text, the picture
# waiting in the folder of untitled documents' pictures.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes" "$XDG_CONFIG_HOME/tovra" "$e2e_scratch/source"
printf '# Trip\n\n## Day One\n\nHello **world**.\n' >"$notes/Trip.md"
cat >"$XDG_CONFIG_HOME/tovra/settings.json" <<JSON
{"exportDestination": "ask", "afterExport": "nothing"}
JSON
python3 - "$e2e_scratch/source/pic.png" <<'PY'
import base64, sys
open(sys.argv[1], "wb").write(base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="))
PY
(cd "$e2e_scratch/source" && printf '# Imported\n\n## Second\n\n![](pic.png)\n' | pandoc -f markdown -o "$e2e_scratch/Report.docx")

e2e_open "$notes/Trip.md"
e2e_focus Trip.md

e2e_menu File "Export To" "OpenDocument…"
e2e_dialog
e2e_choose_path "$e2e_dialog_window" "$notes/Exported.odt"
e2e_wait "Exported.odt written" test -s "$notes/Exported.odt"
unzip -tq "$notes/Exported.odt" >/dev/null || e2e_fail "not an OpenDocument file: $(head -c 60 "$notes/Exported.odt" | tr -cd "[:print:]")"
back=$(pandoc -f odt -t plain "$notes/Exported.odt")
grep -q 'Trip' <<<"$back" || e2e_fail "the OpenDocument file lacks the title: $back"
grep -q 'Day One' <<<"$back" || e2e_fail "the OpenDocument file lacks the heading: $back"
[ -z "$(ls -A "$notes" | grep '^\.')" ] || e2e_fail "a hidden file stayed beside the export"

e2e_focus Trip.md
e2e_menu File "Import…"
e2e_dialog
e2e_choose_path "$e2e_dialog_window" "$e2e_scratch/Report.docx"
e2e_wait "an untitled window" eval '[ -n "$(xdotool search --onlyvisible --name "^Untitled" 2>/dev/null)" ]'
held="$XDG_DATA_HOME/tovra/Untitled Assets"
e2e_wait "the picture held for the untitled document" eval '[ -n "$(find "$held" -name "*.png" 2>/dev/null)" ]'
# Its text, as the crash journal keeps it for an untitled document.
e2e_wait "the imported headings in the untitled document" \
  eval 'grep -rqs "## Second" "$XDG_DATA_HOME" "$XDG_STATE_HOME" --include="*" --exclude="*.png"'
e2e_quit
