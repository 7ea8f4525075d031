# insert-image-end-to-end.sh - Insert ▸ Image… in the real program: the path of a picture outside
# the note's folder typed into the form and inserted; after the save the picture's copy is in the
# note's images folder and the note refers to it.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/Notes"
mkdir -p "$notes" "$e2e_scratch/pictures"
: >"$notes/A.md"
# A real one-pixel PNG.
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9cc\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d\0\0\0\0IEND\xaeB`\x82' >"$e2e_scratch/pictures/pixel.png"

text_is() { [ "$(cat "$notes/A.md")" = "$1" ]; }

# The program's debug lines tell when the form is up.
export G_MESSAGES_DEBUG=tovra
e2e_open "$notes/A.md"
e2e_focus A.md
e2e_keys ctrl+shift+alt+i
e2e_wait "the image form" grep -q 'image form shown' "$e2e_scratch/run.log"
xdotool type --delay 20 "$e2e_scratch/pictures/pixel.png"
e2e_keys Return
e2e_wait "the picture is copied" test -f "$notes/A.assets/pixel.png"
cmp "$e2e_scratch/pictures/pixel.png" "$notes/A.assets/pixel.png" || e2e_fail "the copy differs"
e2e_keys ctrl+s
e2e_wait "the note refers to the copy" text_is '![](A.assets/pixel.png)'

e2e_quit
echo "passed"
