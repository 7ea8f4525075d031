# end-to-end.sh - sourced by the tests that drive the real tovra from outside, as a user would:
# a private home, settings and data folders, the program started on files, its windows found
# and keys pressed with xdotool. The test runs under its own X server and session bus
# (tovra_add_end_to_end_test); every wait has a limit that only bounds a broken run.
set -euo pipefail

e2e_program=${1:?the tovra program}
e2e_scratch=$(mktemp -d)
e2e_pid=
e2e_trace="$e2e_scratch/launch.trace"

e2e_finish() {
  if [ -n "$e2e_pid" ] && kill -0 "$e2e_pid" 2>/dev/null; then kill -KILL "$e2e_pid" 2>/dev/null || true; fi
  rm -rf "$e2e_scratch"
}
trap e2e_finish EXIT

e2e_fail() {
  echo "FAILED: $*"
  echo "--- the program's output:"
  tail -n 60 "$e2e_scratch/run.log" 2>/dev/null || true
  exit 1
}

export HOME="$e2e_scratch/home" XDG_CONFIG_HOME="$e2e_scratch/config" XDG_DATA_HOME="$e2e_scratch/data" \
  XDG_CACHE_HOME="$e2e_scratch/cache" XDG_STATE_HOME="$e2e_scratch/state" XDG_RUNTIME_DIR="$e2e_scratch/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GTK_A11Y=none GSK_RENDERER=cairo

# e2e_wait DESCRIPTION COMMAND...: until COMMAND succeeds, while the program runs.
e2e_wait() {
  local what=$1 deadline=$((SECONDS + 120))
  shift
  until "$@"; do
    # The program may end between the look and this check: one more look decides.
    if [ -n "$e2e_pid" ] && ! kill -0 "$e2e_pid" 2>/dev/null; then
      "$@" && return 0
      e2e_fail "the program ended before: $what"
    fi
    [ "$SECONDS" -lt "$deadline" ] || e2e_fail "never: $what"
    sleep 0.1
  done
}

# e2e_offered: marks the welcome window's question as asked, so that a fresh home's first launch
# opens no welcome window over the document; a test of that window sets E2E_WELCOME=1.
e2e_offered() {
  local settings="$XDG_CONFIG_HOME/tovra/settings.json"
  [ "${E2E_WELCOME:-0}" = 1 ] && return
  mkdir -p "$XDG_CONFIG_HOME/tovra"
  if [ ! -s "$settings" ] || grep -qx '[[:space:]]*{[[:space:]]*}[[:space:]]*' "$settings"; then
    echo '{"aiOffered": true}' >"$settings"
  elif ! grep -q '"aiOffered"' "$settings"; then
    sed -i '0,/{/s//{"aiOffered": true, /' "$settings"
  fi
}

# e2e_open FILE...: starts the program on FILE... and waits until its page took the document.
e2e_open() {
  e2e_offered
  TOVRA_TRACE_LAUNCH="$e2e_trace" "$e2e_program" "$@" >"$e2e_scratch/run.log" 2>&1 &
  e2e_pid=$!
  e2e_wait "the page took the document" grep -qs ' editable$' "$e2e_trace"
}

# e2e_focus TITLE: waits for the window titled TITLE and gives it the keyboard.
e2e_focus() {
  local title=$1 window=
  e2e_wait "a window titled $title" eval 'window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1); [ -n "$window" ]'
  xdotool windowfocus --sync "$window"
}

# e2e_opening TITLE COMMAND...: runs COMMAND (keys, a click) until a window titled TITLE shows,
# and leaves its id in `e2e_opened`. Input that came before the window below could take it is
# lost, so COMMAND runs again when nothing showed within a few seconds.
e2e_opening() {
  local title=$1
  shift
  e2e_opened=
  e2e_wait "a window titled $title" e2e_opened_by "$title" "$@"
}

# e2e_opened_by TITLE COMMAND...: runs COMMAND once and looks a few seconds for the window.
e2e_opened_by() {
  local title=$1 deadline=$((SECONDS + 5))
  shift
  "$@"
  until e2e_opened=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1) && [ -n "$e2e_opened" ]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# e2e_keys KEY...: presses the keys in the focused window.
e2e_keys() {
  xdotool key --clearmodifiers "$@"
}

# e2e_copy_image FILE: puts the PNG FILE on the clipboard and waits until it is offered (xclip
# offers it from a process of its own, which may come up after it returns).
e2e_copy_image() {
  xclip -selection clipboard -t image/png -i "$1"
  e2e_wait "the clipboard offers the image" eval 'xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -qx image/png'
}

# e2e_copy_text TEXT: puts TEXT on the clipboard and waits until it is offered.
e2e_copy_text() {
  local copied=$1
  printf '%s' "$copied" | xclip -selection clipboard
  e2e_wait "the clipboard offers the text" eval '[ "$(xclip -selection clipboard -o 2>/dev/null)" = "$copied" ]'
}

# e2e_choose_path WINDOW PATH: types PATH into the file chooser WINDOW and accepts it. A chooser
# still coming up can drop keys or leave them to the window below, so the entry's text is copied
# back and the typing done again until it arrived whole.
e2e_choose_path() {
  local window=$1 path=$2 try deadline
  for try in 1 2 3 4 5; do
    e2e_wait "the chooser has the keyboard" eval 'xdotool windowfocus --sync "$window" 2>/dev/null; [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]'
    e2e_copy_text "(nothing typed yet)"
    e2e_keys ctrl+a
    xdotool type --delay 10 "$path"
    e2e_keys ctrl+a ctrl+c
    # Only bounds this try: a copy that did not come is typed again.
    deadline=$((SECONDS + 5))
    while [ "$SECONDS" -lt "$deadline" ]; do
      if [ "$(xclip -selection clipboard -o 2>/dev/null)" = "$path" ]; then
        e2e_accept_chooser "$window"
        return
      fi
      sleep 0.1
    done
  done
  e2e_fail "the chooser never held $path (it held: $(xclip -selection clipboard -o 2>/dev/null))"
}

# e2e_accept_chooser WINDOW: presses Return in the chooser WINDOW until it went. A Return that
# meets the entry's completion list only closes the list, so one that leaves the chooser up and
# focused is pressed again.
e2e_accept_chooser() {
  local window=$1 presses deadline
  for presses in 1 2 3; do
    e2e_keys Return
    deadline=$((SECONDS + 10))
    while [ "$SECONDS" -lt "$deadline" ]; do
      e2e_viewable "$window" || return 0
      sleep 0.1
    done
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] || break
  done
  e2e_wait "the chooser closed" eval '! e2e_viewable "$window"'
}

# e2e_viewable WINDOW: WINDOW is mapped and shown.
e2e_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# windows TYPE: the program's visible windows of the window type TYPE (MENU, DIALOG), with their
# places, one a line.
windows() {
  local w
  for w in $(xdotool search --onlyvisible --class tovra 2>/dev/null); do
    if xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q "_NET_WM_WINDOW_TYPE_$1\$"; then
      echo "$w $(xdotool getwindowgeometry "$w" | tr '\n' ' ')"
    fi
  done
}

# menu_key KEY: presses KEY in the menus and waits until the menus on show changed.
menu_key() {
  local before
  before=$(windows MENU)
  e2e_keys "$1"
  e2e_wait "the menus after $1" eval '[ "$(windows MENU)" != "$before" ]'
}

# e2e_web_processes: the web content processes under the program (WebKit starts them inside
# bubblewrap).
e2e_web_processes() {
  local pid found=() queue=("$e2e_pid")
  while [ ${#queue[@]} -gt 0 ]; do
    pid=${queue[0]}
    queue=("${queue[@]:1}")
    for child in $(ps -o pid= --ppid "$pid" 2>/dev/null); do
      queue+=("$child")
      [ "$(cat "/proc/$child/comm" 2>/dev/null)" = WebKitWebProces ] && found+=("$child")
    done
  done
  echo "${found[@]}"
}

# e2e_kill_web_processes TITLE...: kills every web content process of the program from outside,
# as a crash would end them, and waits until each window TITLE reports a new page (the program
# runs with G_MESSAGES_DEBUG=tovra); sets e2e_killed to the pids killed.
e2e_kill_web_processes() {
  e2e_killed=$(e2e_web_processes)
  [ -n "$e2e_killed" ] || e2e_fail "no web process found under the program"
  echo "killing web processes: $e2e_killed"
  # shellcheck disable=SC2086
  kill -KILL $e2e_killed
  for title in "$@"; do
    e2e_wait "$title recovered" grep -q "web content recovered: $title" "$e2e_scratch/run.log"
  done
}

# e2e_quit: quits as Ctrl+Q does, and checks that the program ended cleanly.
e2e_quit() {
  kill -TERM "$e2e_pid"
  local status=0
  e2e_wait "the program quit" eval '! kill -0 "$e2e_pid" 2>/dev/null'
  wait "$e2e_pid" || status=$?
  e2e_pid=
  [ "$status" -eq 0 ] || e2e_fail "the program quit with status $status"
}
