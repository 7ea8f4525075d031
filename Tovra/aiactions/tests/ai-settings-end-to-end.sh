# ai-settings-end-to-end.sh - the AI tab in the real program with a fresh home: Ctrl+, and the AI
# tab, AI turned on, OpenAI chosen and a key typed but not submitted, then Custom with a local
# server's address and Check Connection. Once the window closed, the settings file holds the
# provider, the address and the first model, and the keyring holds the OpenAI key.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"

notes="$e2e_scratch/notes"
mkdir -p "$notes"
printf '# Note\n' >"$notes/Note.md"
settings="$XDG_CONFIG_HOME/tovra/settings.json"
key="sk-openai-e2e-4711"

# A Secret Service on this test's session bus, and a server that lists three models.
e2e_secret_service

python3 - "$e2e_scratch/port" <<'PY' &
import http.server, json, sys
class Models(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = json.dumps({"data": [{"id": "alpha"}, {"id": "beta"}, {"id": "gamma"}]}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Models)
with open(sys.argv[1] + ".part", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.rename(sys.argv[1] + ".part", sys.argv[1])
server.serve_forever()
PY
e2e_helper $!
e2e_wait "the model server" test -s "$e2e_scratch/port"
address="http://127.0.0.1:$(cat "$e2e_scratch/port")/v1"

# json EXPRESSION: the Python expression over the settings file's JSON, `d`, is true.
json() { python3 -c "import json, sys; d = json.load(open(sys.argv[1])); sys.exit(0 if ($1) else 1)" "$settings" 2>/dev/null; }
# click X Y: clicks the settings window at X, Y pixels from its top left corner.
click() { xdotool mousemove --window "$settings_window" "$1" "$2" click 1; }
popups() { xdotool search --onlyvisible --class tovra 2>/dev/null | sort; }
# pick Y ID: opens the provider picker and clicks its entry Y pixels down the window, until the
# settings file holds the provider ID.
pick() {
  local before
  before=$(popups)
  click 871 194
  e2e_wait "the provider list" eval '[ "$(popups)" != "$before" ]'
  click 847 "$1"
  e2e_wait "the provider $2" json "d.get('aiProvider') == '$2'"
  e2e_wait "the provider list closed" eval '[ "$(popups)" = "$before" ]'
}
# type_into X Y TEXT: clicks the field at X, Y and types TEXT.
type_into() {
  click "$1" "$2"
  xdotool type --delay 20 "$3"
}

e2e_open "$notes/Note.md"
e2e_focus Note.md
e2e_settings
settings_window=$e2e_settings_window

# The AI tab, the last of the row.
click 785 32
e2e_wait "the AI tab" eval '[ "$(xdotool getwindowname "$settings_window")" = AI ]'
e2e_wait "the window's size settled" eval 'first=$(e2e_settings_size); sleep 0.2; [ "$first" = "$(e2e_settings_size)" ]'
click 898 106
e2e_wait "AI turned on" json "d.get('aiEnabled') is True"

# OpenAI, and a key typed without Return.
pick 283 openai
type_into 763 333 "$key"

# Custom: the OpenAI key is saved under its address as the provider changes.
pick 585 custom
e2e_wait "the OpenAI key in the keyring" eval '[ "$(secret-tool lookup service "Tovra AI" account api.openai.com 2>/dev/null)" = "$key" ]'
type_into 763 286 "$address"
e2e_keys Return
e2e_wait "the address stored" json "d.get('aiBaseURL') == '$address'"
# The key row is gone for a server on this computer: the button moved up.
click 848 380
e2e_wait "the connection checked" grep -q 'ai settings: Connected. 3 models.' "$e2e_scratch/run.log"

# The window closed: the settings as the pane left them.
click $(($(xdotool getwindowgeometry --shell "$settings_window" | sed -n 's/^WIDTH=//p') - 27)) 30
e2e_wait "the settings window closed" eval '! e2e_viewable "$settings_window"'
e2e_wait "the first model stored" json "d.get('aiModel') == 'alpha'"
json "d['aiEnabled'] is True and d['aiProvider'] == 'custom' and d['aiBaseURL'] == '$address'" ||
  e2e_fail "the settings: $(cat "$settings")"
[ "$(secret-tool lookup service "Tovra AI" account api.openai.com)" = "$key" ] || e2e_fail "the key is not in the keyring"
# No plain copy anywhere (the keyring's own file is encrypted).
! grep -rqs "$key" "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" || e2e_fail "the key in a file"

e2e_quit
echo "passed"
