# chat-server.py PORT_FILE LOG HOLD - a chat-completions server on loopback for the end-to-end
# tests: each request's body goes to LOG, one JSON a line; the answer, a short streamed text,
# waits while the file HOLD exists ("-": never waits). PORT_FILE gets the port once it listens.
import http.server
import json
import os
import socketserver
import sys
import time

port_file, log, hold = sys.argv[1], sys.argv[2], sys.argv[3]


class Chat(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        self.send(200, "application/json", json.dumps({"data": [{"id": "m1"}]}).encode())

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with open(log, "a") as f:
            f.write(body.decode() + "\n")
        # Bounded: a held answer never outlives the test.
        deadline = time.monotonic() + 300
        while hold != "-" and os.path.exists(hold) and time.monotonic() < deadline:
            time.sleep(0.1)
        events = b"".join(
            b"data: " + json.dumps({"choices": [{"delta": {"content": piece}}]}).encode() + b"\n\n"
            for piece in ["Answer", " text."]
        )
        try:
            self.send(200, "text/event-stream", events + b"data: [DONE]\n\n")
        except OSError:
            pass  # the program went away or cancelled

    def send(self, status, kind, body):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Chat)
with open(port_file + ".part", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".part", port_file)
server.serve_forever()
