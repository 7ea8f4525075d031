# killed-web-process-end-to-end.sh - two notes open in the real program, as two tabs of a window
# (each an editor window with its own page); every web content process the program started is
# killed from outside, as a crash would end them. Each gets a working page again: what was typed
# before is still there, and keys typed after reach the note.
source "$TOVRA_SOURCE_DIR/Tovra/testing/end-to-end.sh"
export G_MESSAGES_DEBUG=tovra

notes="$e2e_scratch/notes"
mkdir -p "$notes"
printf 'Alpha.\n' >"$notes/A.md"
printf 'Beta.\n' >"$notes/B.md"
log="$e2e_scratch/run.log"

# type_into TITLE TEXT: types TEXT at the end of the note in the front window titled TITLE,
# after a click into its page, and waits until the window took it as an edit.
type_into() {
  local title=$1 text=$2 window edits
  e2e_focus "$title"
  window=$(xdotool getwindowfocus)
  edits=$(grep -c "window edited: $title" "$log" || true)
  xdotool mousemove --window "$window" 640 500 click 1
  e2e_keys ctrl+End
  xdotool type --delay 15 "$text"
  e2e_wait "$title edited" eval '[ "$(grep -c "window edited: $title" "$log")" -gt "$edits" ]'
}

# gl_off PID: whether the process started with GTK's GL set-up turned off.
gl_off() { tr '\0' '\n' <"/proc/$1/environ" | grep -q '^GDK_DEBUG=.*gl-disable'; }

e2e_open "$notes/A.md" "$notes/B.md"
e2e_wait "B shown" grep -q "window revealed: B.md" "$log"
type_into B.md "one "

# Without a GPU the launch's page process starts GTK without GL; what the program starts later
# no longer inherits that (unless it was so before the program).
gpu=false
compgen -G '/dev/dri/renderD*' >/dev/null && gpu=true
[[ "${GDK_DEBUG:-}" == *gl-disable* ]] && gpu=inherited
for pid in $(e2e_web_processes); do
  [ "$gpu" = inherited ] && break
  if $gpu && gl_off "$pid"; then e2e_fail "web process $pid started with GL off on a machine with a GPU"; fi
  if ! $gpu && ! gl_off "$pid"; then e2e_fail "the launch's web process $pid started GTK's GL"; fi
done

e2e_kill_web_processes A.md B.md
for pid in $e2e_killed; do
  if [[ " $(e2e_web_processes) " == *" $pid "* ]]; then e2e_fail "web process $pid still runs"; fi
done
for pid in $(e2e_web_processes); do
  [ "$gpu" = inherited ] && break
  if gl_off "$pid"; then e2e_fail "web process $pid, started after the launch, inherited GL off"; fi
done

type_into B.md "two"
e2e_keys ctrl+s
e2e_wait "B saved" grep -q 'two' "$notes/B.md"
# The tab on the left.
e2e_keys ctrl+Page_Up
type_into A.md "two"
e2e_keys ctrl+s
e2e_wait "A saved" grep -q 'two' "$notes/A.md"
[ "$(cat "$notes/B.md")" = $'Beta.\none two' ] || e2e_fail "B.md holds: $(cat "$notes/B.md")"
[ "$(cat "$notes/A.md")" = $'Alpha.\ntwo' ] || e2e_fail "A.md holds: $(cat "$notes/A.md")"
grep "web content" "$log"
e2e_quit
echo "every window has a working page again"
