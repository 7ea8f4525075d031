# image-menu-end-to-end.sh - the image items of the context menu in the real program: a right
# click on a picture; Show Image in File Manager opening its folder when no file manager is on
# the bus; Rename Image File…, the new name typed, and the note saved with the new reference,
# whose undo in the page brings the old name back; Size ▸ 150 % writing the picture with a zoom,
# which Ctrl+Z takes back; and Move Image File to Trash putting the file in the user's Trash.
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
# Without animations the Size submenu is in place at once.
mkdir -p "$XDG_CONFIG_HOME/gtk-4.0"
printf '[Settings]\ngtk-enable-animations=false\n' >"$XDG_CONFIG_HOME/gtk-4.0/settings.ini"

# The desktop's application for folders: it writes down what it was given.
opened="$e2e_scratch/opened.txt"
mkdir -p "$XDG_DATA_HOME/applications"
cat >"$XDG_DATA_HOME/applications/stub-folders.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Stub Folders
MimeType=inode/directory;
Exec=/bin/sh -c 'printf %s "\$1" > $opened' sh %u
DESKTOP
printf '[Default Applications]\ninode/directory=stub-folders.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"

trashed() { trash-list 2>/dev/null | grep -q "/notes/$1\$"; }
saved_names() { grep -q "$1" "$notes/Day.md"; }
# Saves until the note holds $1: the change may come in after the key.
saved_with() { e2e_keys ctrl+s; saved_names "$1"; }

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
# menu_ready: once the context menu is up, waits until it has the keyboard, which leaves its
# second item chosen. The first Down is pressed again until the menu shows it: one that reached
# the page only moved the caret.
menu_ready() {
  local try before deadline
  menu=$(windows MENU | head -n 1 | cut -d' ' -f1)
  for ((try = 0; try < 20; try++)); do
    before=$(menu_picture)
    e2e_keys Down
    deadline=$((SECONDS + 10))
    until [ "$SECONDS" -ge "$deadline" ] || [ "$(menu_picture)" != "$before" ]; do sleep 0.1; done
    [ "$(menu_picture)" = "$before" ] || return 0
  done
  e2e_fail "the menu never took the keyboard"
}
# menu_picture: a digest of what the open menu shows.
menu_picture() { xwd -silent -id "$menu" 2>/dev/null | md5sum; }
# menu_press KEY: presses KEY in the open menu and waits until the menu shows its effect.
menu_press() {
  local before
  before=$(menu_picture)
  e2e_keys "$1"
  e2e_wait "the menu after $1" eval '[ "$(menu_picture)" != "$before" ]'
}

# Show Image in File Manager: with no file manager on the session bus, the folder opens.
e2e_wait "the context menu" right_click
menu_ready
menu_press Up
e2e_keys Return
e2e_wait "the folder opened" test -s "$opened"
[ "$(cat "$opened")" = "$notes" ] || e2e_fail "opened: $(cat "$opened")"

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

# Size, below Move Image File to Trash, slides in its steps under a header: 150 % is the
# seventh below it. The page writes the picture as HTML with that zoom, and Ctrl+Z takes it back.
e2e_keys ctrl+End
e2e_wait "the context menu" right_click
menu_ready
for key in Down Down Down Down Down Return Down Down Down Down Down Down Down; do menu_press "$key"; done
e2e_keys Return
e2e_wait "the menu closed" eval '[ -z "$(windows MENU)" ]'
e2e_wait "the note saved with the zoom" saved_with '^<img src="photo.png" alt="" style="zoom:150%;" />$'
e2e_keys ctrl+z
e2e_wait "the note saved without the zoom again" saved_with '^!\[\](photo\.png)$'

# …, Rename Image File…, Move Image File To…, Move Image File to Trash.
e2e_keys ctrl+End
e2e_wait "the context menu" right_click
choose 6
e2e_wait "photo.png in the Trash" trashed photo.png
[ ! -e "$notes/photo.png" ] || e2e_fail "photo.png is still there"
grep -q 'photo\.png' "$notes/Day.md" || e2e_fail "the note lost its reference"

e2e_quit
echo "passed"
