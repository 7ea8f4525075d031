# resized-image-end-to-end.sh - a note holding a picture resized to half, written as an <img>
# tag, opened in the real program: live mode draws the picture at half its size, not the tag.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/Notes"
mkdir -p "$notes"
convert -size 200x100 xc:'#3388cc' "$notes/pic.png"
printf 'Intro\n\n<img src="pic.png" alt="half" style="zoom:50%%;" />\n\nEnd\n' >"$notes/A.md"

# Pixels of the picture's colour on the screen: about 100 × 50 at half size, none while the tag
# shows as text.
drawn() {
    import -window root "$e2e_scratch/screen.png"
    convert "$e2e_scratch/screen.png" -fuzz 3% -fill black +opaque '#3388cc' -fill white -opaque '#3388cc' \
        -format '%[fx:round(mean*w*h)]' info:
}
# Edges may blend into the page: about a quarter of the picture's 20,000 pixels.
half_drawn() { local n; n=$(drawn); echo "$n" >>"$e2e_scratch/counts"; [ "$n" -ge 4500 ] && [ "$n" -le 5500 ]; }

export G_MESSAGES_DEBUG=tovra
e2e_open "$notes/A.md"
e2e_focus A.md
e2e_wait "the page is drawn" grep -q 'window revealed: A.md' "$e2e_scratch/run.log"
# The caret starts on the first line, away from the picture's.
e2e_wait "the picture is drawn at half its size" half_drawn

e2e_quit
echo "passed"
