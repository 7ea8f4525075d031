# picture-note.sh - sourced by the tests of the picture's context menu (after the end-to-end
# helpers): Day.md in $notes with a 640×480 picture, so that a click in the page's upper half
# lands on it, and the right click that opens the picture's context menu.
mkdir -p "$notes"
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

# open_day: starts the program on Day.md and leaves its window and size in window, WIDTH, HEIGHT.
open_day() {
  e2e_open "$notes/Day.md"
  e2e_focus Day.md
  window=$e2e_window
  eval "$(xdotool getwindowgeometry --shell "$window")"
}

# right_click: a right click on the picture until the picture's context menu holds the keyboard:
# the page may take the first click for its own focus, and a click that reaches the page before
# the picture under the pointer is known to it opens the text's menu, which is closed again. The
# picture's menu is told by its Size item, which every test here has.
right_click() {
  local deadline=$((SECONDS + 5))
  xdotool mousemove --window "$window" $((WIDTH / 2)) 200 click 3
  until [[ "$(e2e_focused)" == "menu "* ]]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
  e2e_reach Down "menu Size" && return 0
  e2e_menus_close
  return 1
}
