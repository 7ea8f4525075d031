# web-end-to-end.sh - web images and uploads in the real program, inside a private network
# namespace whose loopback also carries the public address 100.128.0.1: a note gets a pasted web
# image's address, downloads the image into its images folder and links the file; a pasted image
# is uploaded by the user's command and linked by the address it printed.
set -euo pipefail

source "$TOVRA_SOURCE_DIR/Tovra/testing/network-namespace.sh"

site="$e2e_scratch/site"
notes="$e2e_scratch/notes"
mkdir -p "$site" "$notes" "$XDG_CONFIG_HOME/tovra"
: >"$notes/Trip.md"
# A real one-pixel PNG.
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9cc\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d\0\0\0\0IEND\xaeB`\x82' >"$site/pic.png"

python3 -m http.server --bind 100.128.0.1 --directory "$site" 8000 >"$e2e_scratch/server.log" 2>&1 &
server=$!
e2e_helper "$server"
e2e_wait "the web server listens" bash -c 'exec 3<>/dev/tcp/100.128.0.1/8000' 2>/dev/null

# The uploader: a command of the user's that prints where the image went.
uploader="$e2e_scratch/bin/upload image"
mkdir -p "$e2e_scratch/bin"
printf '#!/bin/sh\n[ -f "$1" ] || exit 2\necho "Uploaded to https://img.example/shot.png"\n' >"$uploader"
chmod +x "$uploader"
cat >"$XDG_CONFIG_HOME/tovra/settings.json" <<JSON
{"downloadWebImages": true, "imageUploader": "command", "imageUploadCommand": "'$uploader'", "imageUploadOnPaste": true}
JSON

# A failure shows the note as it is.
eval "$(declare -f e2e_fail | sed '1s/e2e_fail/e2e_fail_plainly/')"
e2e_fail() {
  echo "--- the note:"
  cat "$notes/Trip.md" || true
  echo
  e2e_fail_plainly "$@"
}

# Saves until the note holds $1: the answers come in while the user goes on.
saved_as() { e2e_keys ctrl+s; [ "$(cat "$notes/Trip.md")" = "$1" ]; }

e2e_open "$notes/Trip.md"
e2e_focus Trip.md

e2e_copy_text '![](http://100.128.0.1:8000/pic.png)'
e2e_keys ctrl+v
e2e_wait "the web image is stored" test -f "$notes/Trip.assets/pic.png"
cmp "$site/pic.png" "$notes/Trip.assets/pic.png" || e2e_fail "the stored image differs"
e2e_wait "the note links the stored image" saved_as '![](Trip.assets/pic.png)'

e2e_copy_image "$site/pic.png"
# The program learns what the clipboard now offers with a round trip of its own: a typed line,
# once saved, has let it finish, and Paste then sees the image.
e2e_keys End Return x
e2e_wait "the typed line is saved" saved_as $'![](Trip.assets/pic.png)\nx'
e2e_keys BackSpace ctrl+v
e2e_wait "the note links the uploaded image" saved_as $'![](Trip.assets/pic.png)\n![](https://img.example/shot.png)'

e2e_quit
echo "passed"
