#!/usr/bin/env bash
# Runs the README's run command as a user would, with a file named from the folder it sits in,
# on a private X server and session bus with a private home: passes once a window titled with
# the file's name is on screen and the program then quits cleanly.
#
#   scripts/check-run.sh [seconds to wait for the window, 300 unless given]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
limit=${1:-300}

if [ "${TOVRA_CHECK_RUN_INSIDE:-}" != 1 ]; then
  exec env TOVRA_CHECK_RUN_INSIDE=1 xvfb-run -a dbus-run-session -- bash "$0" "$limit"
fi

scratch=$(mktemp -d)
pid=
finish() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap finish EXIT
fail() {
  echo "run check: $*"
  echo "--- the program's output:"
  tail -n 60 "$scratch/run.log" || true
  exit 1
}

# The compiler cache stays where it was; nothing else of the user's home is reached.
if command -v ccache >/dev/null; then
  CCACHE_DIR="${CCACHE_DIR:-$(ccache -k cache_dir)}"
  export CCACHE_DIR
fi
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
  XDG_CACHE_HOME="$scratch/cache" XDG_STATE_HOME="$scratch/state" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GTK_A11Y=none

name="readme-check.md"
mkdir "$scratch/notes"
printf '# Run check\n\nOpened by the README'"'"'s run command.\n' >"$scratch/notes/$name"
(cd "$scratch/notes" && exec bash "$root/scripts/run.sh" "$name") >"$scratch/run.log" 2>&1 &
pid=$!

# The script builds first (nothing to do after a build) and then becomes the program.
deadline=$((SECONDS + limit))
until [ -n "$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null)" ]; do
  kill -0 "$pid" 2>/dev/null || fail "the program ended before a window showed $name"
  [ "$SECONDS" -lt "$deadline" ] || fail "no window showed $name within ${limit}s"
  sleep 0.2
done
echo "run check: a window shows $name"

# SIGTERM runs the program's quit command, as Ctrl+Q does.
kill -TERM "$pid"
deadline=$((SECONDS + 60))
while kill -0 "$pid" 2>/dev/null; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the program did not quit within 60s of SIGTERM"
  sleep 0.2
done
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the program quit with status $status"
echo "run check: the program quit cleanly"
