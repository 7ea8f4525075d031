# image-menu-end-to-end.sh - the image items of the context menu in the real program: a right
# click on a picture; Show Image in File Manager opening its folder when no file manager is on
# the bus; Rename Image File…, the new name typed, and the note saved with the new reference,
# whose undo in the page brings the old name back; Size ▸ 150 % writing the picture with a zoom,
# which Ctrl+Z takes back; and Move Image File to Trash putting the file in the user's Trash.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
source "$TOVRA_SOURCE_DIR/Tovra/images/tests/picture-note.sh"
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

open_day

# Show Image in File Manager: with no file manager on the session bus, the folder opens.
e2e_wait "the context menu" right_click
e2e_context_menu "Show Image in File Manager"
e2e_wait "the folder opened" test -s "$opened"
[ "$(cat "$opened")" = "$notes" ] || e2e_fail "opened: $(cat "$opened")"

e2e_wait "the context menu" right_click
e2e_context_menu "Rename Image File…"
e2e_dialog GtkText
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

# Size slides in its steps. The page writes the picture as HTML with that zoom, and Ctrl+Z takes
# it back.
e2e_keys ctrl+End
e2e_wait "the context menu" right_click
e2e_context_menu "Size" "150 %"
e2e_wait "the note saved with the zoom" saved_with '^<img src="photo.png" alt="" style="zoom:150%;" />$'
e2e_keys ctrl+z
e2e_wait "the note saved without the zoom again" saved_with '^!\[\](photo\.png)$'

e2e_keys ctrl+End
e2e_wait "the context menu" right_click
e2e_context_menu "Move Image File to Trash"
e2e_wait "photo.png in the Trash" trashed photo.png
[ ! -e "$notes/photo.png" ] || e2e_fail "photo.png is still there"
grep -q 'photo\.png' "$notes/Day.md" || e2e_fail "the note lost its reference"

e2e_quit
echo "passed"
