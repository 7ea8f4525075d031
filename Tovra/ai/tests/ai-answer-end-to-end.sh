# ai-answer-end-to-end.sh - AI runs of the real program against a model server on this computer
# (the LM Studio preset at a local address). An answer that never ends is cut off at the
# program's limit: the connection closes and the run ends with its message. An image too large
# to decode is refused before it is decoded, and nothing is sent.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"
export G_MESSAGES_DEBUG=tovra

notes="$e2e_scratch/notes"
mkdir -p "$notes" "$XDG_CONFIG_HOME/tovra"
server_log="$e2e_scratch/server.log"
: >"$server_log"

# Streams the same words for as long as the client reads them, and notes how it ended. Bounded:
# it gives up by itself after 1 GiB or two minutes.
python3 - "$e2e_scratch/port" "$server_log" <<'PY' &
import http.server, json, sys, time
port_file, log_file = sys.argv[1], sys.argv[2]
def note(line):
    with open(log_file, "a") as f:
        f.write(line + "\n")
class Endless(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        note("request %d bytes, image %s" % (len(body), "image_url" in body.decode("utf-8", "replace")))
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.end_headers()
        words = ("and so it goes on " * 3000 + "\n")
        chunk = ("data: " + json.dumps({"choices": [{"delta": {"content": words}}]}) + "\n\n").encode()
        sent, start = 0, time.monotonic()
        try:
            while sent < (1 << 30) and time.monotonic() - start < 120:
                self.wfile.write(chunk)
                self.wfile.flush()
                sent += len(chunk)
            note("gave up after %d bytes" % sent)
        except (BrokenPipeError, ConnectionResetError):
            note("closed by the client after %d bytes" % sent)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Endless)
with open(port_file + ".new", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.rename(port_file + ".new", port_file)
server.serve_forever()
PY
e2e_helper $!
e2e_wait "the model server" test -s "$e2e_scratch/port"
port=$(cat "$e2e_scratch/port")
printf '{"aiEnabled": true, "aiProvider": "lmstudio", "aiBaseURL": "http://127.0.0.1:%s/v1", "aiModel": "m"}\n' "$port" \
  >"$XDG_CONFIG_HOME/tovra/settings.json"

# The endless answer.
printf 'Some words to proofread.\n' >"$notes/Words.md"
e2e_open "$notes/Words.md"
e2e_focus Words.md
e2e_select_all Words.md 4
e2e_menu Edit "AI Actions" "Proofread"
e2e_wait "the program closed the endless answer" grep -q "^closed by the client" "$server_log"
e2e_wait "the run ended with its message" e2e_said "The response was cut off."
sent=$(sed -n 's/^closed by the client after \([0-9]*\) bytes$/\1/p' "$server_log")
# What the server wrote past the limit was still in flight: well below twice the limit.
[ "$sent" -lt $((32 << 20)) ] || e2e_fail "the program read $sent bytes before it stopped"
kill -0 "$e2e_pid" || e2e_fail "the program ended"
[ -z "${E2E_SHOT:-}" ] || import -window root "$E2E_SHOT-answer.png"
e2e_quit

# black_png FILE WIDTH HEIGHT: a black PNG, compressed row by row: small, however many pixels.
black_png() {
  python3 - "$@" <<'PY'
import struct, sys, zlib
path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
z = zlib.compressobj(9)
row = bytes(1 + width * 3)
idat = b"".join(z.compress(row) for _ in range(height)) + z.flush()
with open(path, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", idat) + chunk(b"IEND", b""))
PY
}

# Describe Image on a picture of 64 million pixels: refused from its header, nothing sent; one
# of 12 million is sent. One picture per note, so the caret is on it from the opening, with no
# key the page might still hold when the menu is chosen.
black_png "$notes/huge.png" 8000 8000
black_png "$notes/photo.png" 4000 3000
printf '![huge](huge.png)\n' >"$notes/Huge.md"
printf '![photo](photo.png)\n' >"$notes/Photo.md"
requests=$(grep -c "^request" "$server_log")
e2e_open "$notes/Huge.md"
e2e_focus Huge.md
e2e_menu Edit "AI Actions" "Describe Image"
e2e_wait "the huge picture refused" e2e_said "Can’t read the image."
[ "$(grep -c "^request" "$server_log")" = "$requests" ] || e2e_fail "a request was sent for the huge picture"
[ -z "${E2E_SHOT:-}" ] || import -window root "$E2E_SHOT-huge.png"
e2e_quit

e2e_open "$notes/Photo.md"
e2e_focus Photo.md
e2e_menu Edit "AI Actions" "Describe Image"
e2e_wait "the photo sent" grep -q "^request .* image True$" "$server_log"
e2e_wait "the photo's answer cut off too" eval '[ "$(grep -c "^closed by the client" "$server_log")" = 2 ]'
e2e_wait "the photo's run ended with its message" e2e_said "The response was cut off."
[ -z "${E2E_SHOT:-}" ] || import -window root "$E2E_SHOT-photo.png"
e2e_quit
