# pandoc-end-to-end.sh - pandoc in the real program, from the menu bar with the keyboard: File ▸
# Export To ▸ OpenDocument… asks where, takes a typed name and pandoc writes the file, a picture
# resized in the note at the size it is drawn at; File ▸
# Import… of a Word file with a picture opens an untitled window holding its text, the picture
# waiting in the folder of untitled documents' pictures.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes" "$XDG_CONFIG_HOME/tovra" "$e2e_scratch/source"
printf '# Trip\n\n## Day One\n\nHello **world**.\n\n<img src="wide.png" alt="wide" style="zoom:50%%;" />\n' >"$notes/Trip.md"
cat >"$XDG_CONFIG_HOME/tovra/settings.json" <<JSON
{"exportDestination": "ask", "afterExport": "nothing"}
JSON
python3 - "$e2e_scratch/source/pic.png" "$notes/wide.png" <<'PY'
import base64, struct, sys, zlib
open(sys.argv[1], "wb").write(base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + b"\x30\x80\xd0" * 200 for _ in range(100))
open(sys.argv[2], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 200, 100, 8, 2, 0, 0, 0))
                              + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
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
# The 200 × 100 picture at 50 %: 100 × 50 pixels, at pandoc's 96 pixels an inch.
frame=$(unzip -p "$notes/Exported.odt" content.xml | grep -o '<draw:frame[^>]*>' || true)
python3 - "$frame" <<'PY' || e2e_fail "the resized picture is not 100 × 50 pixels: $frame"
import re, sys
sizes = re.findall(r'svg:width="([\d.]+)in" svg:height="([\d.]+)in"', sys.argv[1])
assert len(sizes) == 1 and all(abs(float(w) * 96 - 100) < 0.5 and abs(float(h) * 96 - 50) < 0.5 for w, h in sizes)
PY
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
