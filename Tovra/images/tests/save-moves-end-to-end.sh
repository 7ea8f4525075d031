# save-moves-end-to-end.sh - an image pasted into an untitled note of the real program follows
# the note when it is first saved, and again when it is saved elsewhere with Save As.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes/Notes" "$notes/Archive"
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9cc\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d\0\0\0\0IEND\xaeB`\x82' >"$e2e_scratch/pixel.png"

held() { compgen -G "$XDG_DATA_HOME/tovra/Untitled Assets/*/image.png" >/dev/null; }
text_is() { [ -f "$1" ] && [ "$(cat "$1")" = "$2" ]; }
# save_panel PATH: answers the open save panel with PATH.
save_panel() {
  e2e_focus "${2:-Save}"
  e2e_choose_path "$(xdotool getwindowfocus)" "$1"
}

e2e_open
e2e_focus Untitled
e2e_copy_image "$e2e_scratch/pixel.png"
# A chord pressed while the window is still taking the keyboard can go unseen: pressed again
# when, ten seconds on, neither the note shows an edit nor the image is held.
paste() {
  e2e_keys ctrl+v
  for _ in $(seq 100); do
    held && return 0
    [ -n "$(xdotool search --onlyvisible --name '^Untitled •$' 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  return 1
}
e2e_wait "the image pasted" paste
e2e_wait "the pasted image waits in a holding folder" held

e2e_keys ctrl+s
save_panel "$notes/Notes/Trip.md"
e2e_wait "the first save copies the image next to the note" test -f "$notes/Notes/Trip.assets/image.png"
cmp "$e2e_scratch/pixel.png" "$notes/Notes/Trip.assets/image.png" || e2e_fail "the adopted image differs"
held || e2e_fail "the holding folder lost its copy"
e2e_focus Trip.md
e2e_keys ctrl+s
e2e_wait "the saved note links the copy" text_is "$notes/Notes/Trip.md" '![](Trip.assets/image.png)'

e2e_keys ctrl+alt+s
save_panel "$notes/Archive/T.md" "Save As"
e2e_wait "Save As copies the image along" test -f "$notes/Archive/T.assets/image.png"
e2e_focus T.md
e2e_keys ctrl+s
e2e_wait "the note saved elsewhere links its own copy" text_is "$notes/Archive/T.md" '![](T.assets/image.png)'
text_is "$notes/Notes/Trip.md" '![](Trip.assets/image.png)' || e2e_fail "the first file changed"

e2e_quit
echo "passed"
