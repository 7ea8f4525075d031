# ai-proxy-end-to-end.sh - the real program behind a proxy named in the environment, as a user
# behind a company proxy has it: an AI run to a service elsewhere asks the proxy for its
# connection, while the model server on this computer is reached directly. The proxy is a fake
# on this computer that notes the request and refuses it, so nothing leaves the machine.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"
export G_MESSAGES_DEBUG=tovra

notes="$e2e_scratch/notes"
mkdir -p "$notes" "$XDG_CONFIG_HOME/tovra"
settings="$XDG_CONFIG_HOME/tovra/settings.json"
seen="$e2e_scratch/seen.log"
: >"$seen"

e2e_secret_service

# Two servers on this computer: the proxy, which refuses whatever it is asked, and a model server
# that answers one word. Each notes the first line of every request.
python3 - "$e2e_scratch/ports" "$seen" <<'PY' &
import http.server, json, os, sys, threading
ports_file, seen_file = sys.argv[1], sys.argv[2]
def note(who, line):
    with open(seen_file, "a") as f:
        f.write(who + " " + line + "\n")
class Proxy(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def refuse(self):
        note("proxy", self.requestline)
        self.send_response(403)
        self.send_header("Content-Length", "0")
        self.end_headers()
    do_CONNECT = do_GET = do_POST = refuse
class Model(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        note("model", self.requestline)
        body = ("data: " + json.dumps({"choices": [{"delta": {"content": "Direct."}}]}) + "\n\ndata: [DONE]\n\n").encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
servers = [http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) for handler in (Proxy, Model)]
for server in servers:
    threading.Thread(target=server.serve_forever, daemon=True).start()
with open(ports_file + ".part", "w") as f:
    f.write(" ".join(str(server.server_address[1]) for server in servers) + "\n")
os.rename(ports_file + ".part", ports_file)
threading.Event().wait(600)
PY
e2e_helper $!
e2e_wait "the proxy and the model server" test -s "$e2e_scratch/ports"
read -r proxy_port model_port <"$e2e_scratch/ports"
export http_proxy="http://127.0.0.1:$proxy_port" https_proxy="http://127.0.0.1:$proxy_port"
unset no_proxy NO_PROXY

# A custom service elsewhere, with its key in the keyring: the run goes to the proxy.
printf 'service-key-e2e' | secret-tool store --label="Tovra AI (ai.example.invalid)" service "Tovra AI" account ai.example.invalid
printf '{"aiEnabled": true, "aiProvider": "custom", "aiBaseURL": "https://ai.example.invalid/v1", "aiModel": "m"}\n' >"$settings"
printf 'Some words to proofread.\n' >"$notes/Words.md"
e2e_open "$notes/Words.md"
e2e_focus Words.md
e2e_select_all Words.md 4
e2e_menu Edit "AI Actions" "Proofread"
e2e_wait "the proxy asked for the service" grep -qx "proxy CONNECT ai.example.invalid:443 HTTP/1.1" "$seen"
e2e_wait "the refusal reported" e2e_said "Can’t connect to ai.example.invalid. Check your internet connection."
[ -z "${E2E_SHOT:-}" ] || import -window root "$E2E_SHOT-proxy.png"
e2e_quit

# The model server on this computer, with the same proxy in the environment: reached directly.
printf '{"aiEnabled": true, "aiProvider": "lmstudio", "aiBaseURL": "http://127.0.0.1:%s/v1", "aiModel": "m"}\n' "$model_port" >"$settings"
e2e_open "$notes/Words.md"
e2e_focus Words.md
e2e_select_all Words.md 4
e2e_menu Edit "AI Actions" "Proofread"
e2e_wait "the model server answered" grep -q "^model POST /v1/chat/completions" "$seen"
e2e_wait "the suggestion ready" e2e_said "Suggestion ready"
[ "$(grep -c '^proxy' "$seen")" = 1 ] || e2e_fail "the proxy was asked again: $(cat "$seen")"
e2e_quit
