# preview-end-to-end.sh - previews in the real program: Space on a picture's row of the sidebar
# shows it in the preview panel, Escape closes the panel; Look Up in a web link's context menu
# shows the page of a local server in a popover, whose Return hands the address to the
# desktop's handler (a stub that records it).
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
site="$e2e_scratch/site"
mkdir -p "$notes" "$site" "$XDG_CONFIG_HOME/tovra" "$XDG_DATA_HOME/applications"
# The tree lists every file, the picture too.
echo '{"treeFilter": "all"}' >"$XDG_CONFIG_HOME/tovra/settings.json"
convert -size 160x120 gradient:orange-purple "$notes/photo.png"
printf '<html><body style="background:#3b8"><h1>Local page</h1></body></html>' >"$site/page.html"

opened="$e2e_scratch/opened.txt"
cat >"$XDG_DATA_HOME/applications/stub-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Stub Browser
MimeType=x-scheme-handler/http;
Exec=/bin/sh -c 'printf %s "\$1" > $opened' sh %u
DESKTOP
printf '[Default Applications]\nx-scheme-handler/http=stub-browser.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port" >"$e2e_scratch/server.log" 2>&1 &
server=$!
e2e_helper "$server"
e2e_wait "the web server listens" bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null

shot() { import -window root "${TOVRA_SHOTS:-$e2e_scratch}/$1.png"; }

# The folder in the sidebar of an untitled window: its header row, then the picture's row below.
e2e_open "$notes"
e2e_focus Untitled
window=$e2e_window
xdotool mousemove --window "$window" 80 147 click 1
e2e_keys Down space
e2e_focus photo.png
shot sidebar-preview
e2e_keys Escape
e2e_wait "the panel closed" eval '[ -z "$(xdotool search --onlyvisible --name "^photo.png\$" 2>/dev/null)" ]'
e2e_quit
# Only the note's window next time.
rm -f "$XDG_CONFIG_HOME/tovra/session.json"

# A right click on the link's text, then Look Up.
printf 'See [the page](http://127.0.0.1:%s/page.html) now.\n' "$port" >"$notes/Links.md"
e2e_open "$notes/Links.md"
e2e_focus Links.md
window=$e2e_window
# The page may take the first click for its own focus: clicked again until a menu holds the
# keyboard.
right_click() {
  local deadline=$((SECONDS + 5))
  xdotool mousemove --window "$window" 370 119 click 3
  until [[ "$(e2e_focused)" == "menu "* ]]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
e2e_wait "the context menu" right_click
e2e_context_menu "Look Up"
e2e_wait "the preview asked for the page" grep -q 'GET /page.html' "$e2e_scratch/server.log"
shot link-preview
e2e_keys Return
e2e_wait "the desktop's handler got the address" eval '[ "$(cat "$opened" 2>/dev/null)" = "http://127.0.0.1:$port/page.html" ]'
e2e_quit
echo "passed"
