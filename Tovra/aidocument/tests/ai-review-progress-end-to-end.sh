# ai-review-progress-end-to-end.sh - Edit ▸ AI Actions ▸ Review Whole Document… in the real
# program against a chat server on this computer that holds its answer: the bar above the note
# says the review runs and offers Cancel, and a click on Cancel stops the run.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"
export G_MESSAGES_DEBUG=tovra

notes="$e2e_scratch/notes"
requests="$e2e_scratch/requests.log"
hold="$e2e_scratch/hold"
mkdir -p "$notes" "$XDG_CONFIG_HOME/tovra"
printf '# Note\n\nTeh frist line.\n' >"$notes/Note.md"
cp "$notes/Note.md" "$e2e_scratch/original.md"
: >"$requests"
: >"$hold"
shot() { [ -z "${E2E_SHOTS:-}" ] || import -window root "$E2E_SHOTS/$1.png"; }

python3 "$TOVRA_SOURCE_DIR/Tovra/testing/chat-server.py" "$e2e_scratch/port" "$requests" "$hold" &
e2e_helper $!
e2e_wait "the chat server" test -s "$e2e_scratch/port"
printf '{"aiEnabled": true, "aiProvider": "custom", "aiBaseURL": "http://127.0.0.1:%s/v1", "aiModel": "m1"}\n' \
  "$(cat "$e2e_scratch/port")" >"$XDG_CONFIG_HOME/tovra/settings.json"

e2e_open "$notes/Note.md"
e2e_focus Note.md
note_window=$e2e_window
e2e_menu Edit "AI Actions" "Review Whole Document…"
e2e_dialog
e2e_answer Review
e2e_wait "the part sent" test -s "$requests"
shot running

# Cancel, at the right end of the bar above the note.
width=$(xdotool getwindowgeometry --shell "$note_window" | sed -n 's/^WIDTH=//p')
xdotool mousemove --window "$note_window" $((width - 40)) 88 click 1
e2e_wait "the run cancelled" grep -q 'ai run [0-9]* cancelled (whole document)' "$e2e_scratch/run.log"
shot cancelled
rm -f "$hold"

e2e_quit
echo "passed"
