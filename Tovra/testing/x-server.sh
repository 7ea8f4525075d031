#!/usr/bin/env bash
# x-server.sh [-a] [-s "SERVER ARGS"] COMMAND... - runs COMMAND on an X server of its own, as
# xvfb-run -a does. The server picks a free display itself (-displayfd) and says which only once
# it holds it. xvfb-run -a guesses a free number before its server starts, so tests started side
# by side could pick the same one, and a program of one test then met the other's server
# ("cannot open display"). TOVRA_SCREEN=WIDTHxHEIGHTxDEPTH in the environment sizes the screen, as
# -s "-screen 0 …" does.
set -euo pipefail
server_args="-screen 0 ${TOVRA_SCREEN:-1280x1024x24}"
while [ $# -gt 0 ]; do
  case "$1" in
    -a) shift ;;
    -s) server_args="$2"; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: x-server.sh [-a] [-s \"SERVER ARGS\"] COMMAND..." >&2; exit 2; }

folder=$(mktemp -d -t tovra-x.XXXXXX)
server=
finish() {
  if [ -n "${manager:-}" ]; then
    kill "$manager" 2>/dev/null || true
    wait "$manager" 2>/dev/null || true
  fi
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$folder"
}
trap finish EXIT
trap 'exit 143' TERM INT HUP

export XAUTHORITY="$folder/Xauthority"
touch "$XAUTHORITY"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
# The server takes every cookie of its file whatever display the entry names; the clients' entry
# is added once the number is known.
xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
mkfifo "$folder/display"
# Without -noreset the server resets whenever its last client leaves, as each short xdotool run
# does, and a program connecting during that reset is refused ("cannot open display").
# shellcheck disable=SC2086 # the server's arguments are words
Xvfb -displayfd 3 $server_args -noreset -nolisten tcp -auth "$XAUTHORITY" 3>"$folder/display" 2>"$folder/server.log" &
server=$!
number=
read -r number < "$folder/display" || true
if [ -z "$number" ]; then
  echo "x-server.sh: the X server did not start:" >&2
  cat "$folder/server.log" >&2
  exit 1
fi
xauth -q -f "$XAUTHORITY" add ":$number" . "$cookie"
export DISPLAY=":$number"
# TOVRA_WINDOW_MANAGER=1: a window manager on the server (what only one grants, as full screen),
# in place once it has announced itself on the root window.
manager=
if [ -n "${TOVRA_WINDOW_MANAGER:-}" ]; then
  openbox --sm-disable >"$folder/manager.log" 2>&1 &
  manager=$!
  for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    kill -0 "$manager" 2>/dev/null || { echo "x-server.sh: the window manager did not start:" >&2; cat "$folder/manager.log" >&2; exit 1; }
    sleep 0.05
  done
fi
status=0
"$@" || status=$?
exit "$status"
