# paste-end-to-end.sh - an image on the clipboard pasted into a note of the real program and
# saved: the image lands in the note's images folder, the note links it, a second paste reuses
# the file, and text on the clipboard pastes as text.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes"
: >"$notes/Trip.md"
# A real one-pixel PNG.
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9cc\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d\0\0\0\0IEND\xaeB`\x82' >"$e2e_scratch/pixel.png"

text_is() { [ "$(cat "$notes/Trip.md")" = "$1" ]; }
link='![](Trip.assets/image.png)'

e2e_open "$notes/Trip.md"
e2e_focus Trip.md

e2e_copy_image "$e2e_scratch/pixel.png"
e2e_keys ctrl+v
e2e_wait "the pasted image is stored" test -f "$notes/Trip.assets/image.png"
cmp "$e2e_scratch/pixel.png" "$notes/Trip.assets/image.png" || e2e_fail "the stored image differs"
e2e_keys ctrl+s
e2e_wait "the note links the image" text_is "$link"

e2e_keys ctrl+v
e2e_keys ctrl+s
e2e_wait "the second paste links the same file" text_is "$link$link"
[ "$(ls "$notes/Trip.assets")" = image.png ] || e2e_fail "a second file: $(ls "$notes/Trip.assets")"

e2e_copy_text ' and words'
e2e_keys ctrl+v
e2e_keys ctrl+s
e2e_wait "text pastes as text" text_is "$link$link and words"

e2e_quit
echo "passed"
