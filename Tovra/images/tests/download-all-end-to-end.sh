# download-all-end-to-end.sh - Tools ▸ Images ▸ Download All Web Images in the real program, from
# the menu bar with the keyboard, inside a private network namespace whose loopback also carries
# the public address 100.128.0.1: the note's web image is stored in its images folder, the saved
# note links the copy, and the web image that fails to download keeps its address.
set -euo pipefail

source "$TOVRA_SOURCE_DIR/Tovra/testing/network-namespace.sh"

site="$e2e_scratch/site"
notes="$e2e_scratch/notes"
mkdir -p "$site" "$notes"
# A real one-pixel PNG.
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9cc\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d\0\0\0\0IEND\xaeB`\x82' >"$site/pic.png"
printf '# Trip\n\n![](http://100.128.0.1:8000/pic.png)\n![](http://100.128.0.1:8000/gone.png)\n' >"$notes/Trip.md"

python3 -m http.server --bind 100.128.0.1 --directory "$site" 8000 >"$e2e_scratch/server.log" 2>&1 &
server=$!
e2e_helper "$server"
e2e_wait "the web server listens" bash -c 'exec 3<>/dev/tcp/100.128.0.1/8000' 2>/dev/null

# Saves until the note holds $1: the rewrite comes in while the user goes on.
saved_as() { e2e_keys ctrl+s; [ "$(cat "$notes/Trip.md")" = "$1" ]; }

e2e_open "$notes/Trip.md"
e2e_focus Trip.md
e2e_menu Tools Images "Download All Web Images"
e2e_wait "the web image is stored" test -f "$notes/Trip.assets/pic.png"
cmp "$site/pic.png" "$notes/Trip.assets/pic.png" || e2e_fail "the stored image differs"
# The image that could not be downloaded is told in an alert on the window; Return closes it.
e2e_dialog
e2e_keys Return
e2e_wait "the alert closed" eval '[ -z "$(windows DIALOG)" ]'
e2e_focus Trip.md
e2e_wait "the note links the stored image" saved_as $'# Trip\n\n![](Trip.assets/pic.png)\n![](http://100.128.0.1:8000/gone.png)'
[ "$(ls "$notes/Trip.assets")" = "pic.png" ] || e2e_fail "the images folder holds more: $(ls "$notes/Trip.assets")"

e2e_quit
echo "passed"
