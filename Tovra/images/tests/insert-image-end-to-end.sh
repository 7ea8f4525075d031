# insert-image-end-to-end.sh - a note dragged from the sidebar onto the page is linked, not opened;
# then Insert ▸ Image… in the real program: the path of a picture outside the note's folder typed
# into the form and inserted; after the save the picture's copy is in the note's images folder
# and the note refers to it.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/Notes"
mkdir -p "$notes" "$e2e_scratch/pictures"
: >"$notes/A.md"
echo B >"$notes/B.md"
# A real one-pixel PNG.
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9cc\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d\0\0\0\0IEND\xaeB`\x82' >"$e2e_scratch/pictures/pixel.png"

text_is() { [ "$(cat "$notes/A.md")" = "$1" ]; }

# The program's debug lines tell when the form is up.
export G_MESSAGES_DEBUG=tovra
e2e_open "$notes/A.md"
e2e_focus A.md
e2e_wait "the page is drawn" grep -q 'window revealed: A.md' "$e2e_scratch/run.log"

# B's row in the sidebar (the second under Notes), dragged onto the page, in window coordinates.
window=$(xdotool search --onlyvisible --name '^A.md$' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 84)) $((Y + 223)) mousedown 1
for step in 20 60 120 200 300 400; do xdotool mousemove $((X + 84 + step)) $((Y + 250)); sleep 0.1; done
xdotool mousemove $((X + 450)) $((Y + 300))
sleep 0.3
xdotool mousemove $((X + 452)) $((Y + 302)) mouseup 1
e2e_keys ctrl+s
e2e_wait "the dropped note is linked" text_is '[B.md](B.md)'
[ -z "$(xdotool search --onlyvisible --name '^B.md$' 2>/dev/null)" ] || e2e_fail "the dropped note opened"

e2e_keys ctrl+shift+alt+i
e2e_wait "the image form" grep -q 'image form shown' "$e2e_scratch/run.log"
e2e_wait "the image form's field holds the keyboard" eval '[ "$(e2e_focused)" = GtkText ]'
xdotool type --delay 20 "$e2e_scratch/pictures/pixel.png"
e2e_keys Return
e2e_wait "the picture is copied" test -f "$notes/A.assets/pixel.png"
cmp "$e2e_scratch/pictures/pixel.png" "$notes/A.assets/pixel.png" || e2e_fail "the copy differs"
e2e_keys ctrl+s
e2e_wait "the note refers to the copy" text_is '[B.md](B.md)![](A.assets/pixel.png)'

e2e_quit
echo "passed"
