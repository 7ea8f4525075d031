# image-menu-end-to-end.sh - the image items of the context menu in the real program: a right
# click on a picture, Rename Image File…, the new name typed, and the note saved with the new
# reference; the page's undo brings the old name back, and Move Image File to Trash puts the
# file in the user's Trash.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes"
# A 640×480 picture, so that a click in the page's upper half lands on it.
python3 - "$notes/photo.png" <<'PY'
import struct, sys, zlib
w, h = 640, 480
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
rows = b''.join(b'\0' + b'\x33\x88\xcc' * w for _ in range(h))
with open(sys.argv[1], 'wb') as f:
    f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
PY
printf '![](photo.png)\n\nAfter the picture.\n' >"$notes/Day.md"

trashed() { trash-list 2>/dev/null | grep -q "/notes/$1\$"; }
saved_names() { grep -q "$1" "$notes/Day.md"; }

e2e_open "$notes/Day.md"
e2e_focus Day.md
window=$(xdotool search --onlyvisible --name '^Day.md$' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$window")"
# The page may take the first click for its own focus: clicked again until the menu shows. The
# picture fills the page's upper half.
right_click() { xdotool mousemove --window "$window" $((WIDTH / 2)) 200 click 3; sleep 1; [ -n "$(windows MENU)" ]; }
# choose N: the Nth item of the open context menu, by the keyboard: the menu opens under the
# pointer, on its first item.
choose() {
  local i
  for ((i = 1; i < $1; i++)); do e2e_keys Down; done
  e2e_keys Return
}

# Show Image in File Manager, Open Image, Copy Image Into Image Folder, Rename Image File…
e2e_wait "the context menu" right_click
choose 4
e2e_wait "the rename dialog" eval '[ -n "$(windows DIALOG)" ]'
xdotool windowfocus --sync "$(windows DIALOG | head -n 1 | cut -d' ' -f1)"
# The name without its extension is selected: typing replaces it.
xdotool type --delay 20 beach
e2e_keys Return
e2e_wait "beach.png" test -f "$notes/beach.png"
[ ! -e "$notes/photo.png" ] || e2e_fail "photo.png is still there"
e2e_focus Day.md
e2e_keys ctrl+s
e2e_wait "the note saved with beach.png" saved_names 'beach\.png'
grep -q 'photo\.png' "$notes/Day.md" && e2e_fail "the note still names photo.png: $(cat "$notes/Day.md")"

# The page's undo of the rewrite gives the file its old name again.
e2e_keys ctrl+z
e2e_wait "photo.png back" test -f "$notes/photo.png"
e2e_keys ctrl+s
e2e_wait "the note saved with photo.png" saved_names 'photo\.png'
[ ! -e "$notes/beach.png" ] || e2e_fail "beach.png is still there"

# …, Rename Image File…, Move Image File To…, Move Image File to Trash.
e2e_keys ctrl+End
e2e_wait "the context menu" right_click
choose 6
e2e_wait "photo.png in the Trash" trashed photo.png
[ ! -e "$notes/photo.png" ] || e2e_fail "photo.png is still there"
grep -q 'photo\.png' "$notes/Day.md" || e2e_fail "the note lost its reference"

e2e_quit
echo "passed"
