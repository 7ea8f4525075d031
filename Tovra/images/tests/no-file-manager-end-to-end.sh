# no-file-manager-end-to-end.sh - Show Image in File Manager in the real program with no file
# manager on the session bus and no application for folders installed: a right click on the
# picture, the item chosen, and an alert says the image file couldn't be shown; Return closes it.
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
# Nothing that opens folders: the system's data without its applications, so that the picture
# is still known as one and drawn.
export XDG_DATA_DIRS="$e2e_scratch/no-applications"
mkdir -p "$XDG_DATA_DIRS"
for kept in mime icons glib-2.0 fonts; do [ -e "/usr/share/$kept" ] && ln -s "/usr/share/$kept" "$XDG_DATA_DIRS/$kept"; done

shot() { import -window root "${TOVRA_SHOTS:-$e2e_scratch}/$1.png"; }

e2e_open "$notes/Day.md"
e2e_focus Day.md
window=$(xdotool search --onlyvisible --name '^Day.md$' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$window")"
# A right click on the picture until a context menu holds the keyboard: the page may take the
# first click for its own focus.
right_click() {
  local deadline=$((SECONDS + 5))
  xdotool mousemove --window "$window" $((WIDTH / 2)) 200 click 3
  until [[ "$(e2e_focused)" == "menu "* ]]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

e2e_wait "the context menu" right_click
e2e_context_menu "Show Image in File Manager"
e2e_dialog "GtkButton*"
shot no-file-manager
e2e_keys Return
e2e_wait "the alert closed" eval '[ -z "$(windows DIALOG)" ]'
e2e_quit
echo "passed"
