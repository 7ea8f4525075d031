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
# The window's title marks the note edited once a paste reached it, and drops the mark once it
# is saved. A save asked for while the paste is still on its way waits for it and can run out of
# time on a busy machine, and its alert would then take the keys.
titled() { [ -n "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ]; }
paste_and_save() {
  e2e_keys ctrl+v
  e2e_wait "the paste reached the note" titled 'Trip.md •'
  e2e_keys ctrl+s
}
saved_as() {
  e2e_wait "$1" text_is "$2"
  e2e_wait "the note is not marked edited" titled Trip.md
}

e2e_open "$notes/Trip.md"
e2e_focus Trip.md

e2e_copy_image "$e2e_scratch/pixel.png"
paste_and_save
e2e_wait "the pasted image is stored" test -f "$notes/Trip.assets/image.png"
cmp "$e2e_scratch/pixel.png" "$notes/Trip.assets/image.png" || e2e_fail "the stored image differs"
saved_as "the note links the image" "$link"

paste_and_save
saved_as "the second paste links the same file" "$link$link"
[ "$(ls "$notes/Trip.assets")" = image.png ] || e2e_fail "a second file: $(ls "$notes/Trip.assets")"

e2e_copy_text ' and words'
paste_and_save
saved_as "text pastes as text" "$link$link and words"

e2e_quit
echo "passed"
