# ai-no-selection-end-to-end.sh - AI actions chosen from Edit ▸ AI Actions with nothing selected,
# in the real program against a chat server on this computer: Proofread with the caret in an
# image sends nothing; Add Tags and Description, which writes metadata for the whole document,
# goes out without an empty fragment.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"
export G_MESSAGES_DEBUG=tovra

notes="$e2e_scratch/notes"
requests="$e2e_scratch/requests.log"
mkdir -p "$notes" "$XDG_CONFIG_HOME/tovra"
# The image alone, without a line end after it: every place of the caret is inside it.
printf '![a cat](cat.png)' >"$notes/Note.md"
: >"$requests"

python3 "$TOVRA_SOURCE_DIR/Tovra/testing/chat-server.py" "$e2e_scratch/port" "$requests" - &
e2e_helper $!
e2e_wait "the chat server" test -s "$e2e_scratch/port"
printf '{"aiEnabled": true, "aiProvider": "custom", "aiBaseURL": "http://127.0.0.1:%s/v1", "aiModel": "m1", "defaultMode": "source"}\n' \
  "$(cat "$e2e_scratch/port")" >"$XDG_CONFIG_HOME/tovra/settings.json"

# choose ACTION N: Edit ▸ AI Actions ▸ ACTION, until the page has answered it (the Nth answer).
choose() {
  local action=$1 count=$2
  e2e_menu Edit "AI Actions" "$action"
  e2e_wait "the page's answer to $action" eval '[ "$(grep -c "ai form asked: $action" "$e2e_scratch/run.log")" -ge "$count" ]'
}

e2e_open "$notes/Note.md"
e2e_focus Note.md
# Wherever the caret is, it is in the image, with nothing selected.
choose Proofread 1
choose "Add Tags and Description" 1
# Had Proofread gone out, its request would have left before the page even heard of the second
# action, and would be the server's first.
e2e_wait "the metadata request" test -s "$requests"
[ "$(wc -l <"$requests")" = 1 ] || e2e_fail "requests sent: $(cat "$requests")"
python3 - "$requests" <<'PY' || e2e_fail "the request: $(cat "$requests")"
import json, sys
user = json.loads(open(sys.argv[1]).readline())["messages"][-1]["content"]
assert user.startswith("Suggest a one-sentence description"), user
assert "Document:\n![a cat](cat.png)" in user and "Fragment:" not in user, user
PY

e2e_quit
echo "passed"
