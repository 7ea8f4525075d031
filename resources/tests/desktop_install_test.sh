#!/usr/bin/env bash
# desktop_install_test.sh CMAKE BUILD_DIR - installs the build into a temporary prefix, then
# checks what a desktop sees of it: the default application for Markdown files is Tovra's
# entry, and the installed program, handed a file:// URI as the File Manager hands it, opens the
# file into a window with the editor page, resources and catalogues of its own prefix. Needs a
# display (ctest runs it under a private X server).
set -euo pipefail

cmake=$1
build=$2
tmp=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$tmp/app.log" ] && { echo "--- program log" >&2; cat "$tmp/app.log" >&2; }
  exit 1
}

"$cmake" --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" || { cat "$tmp/install.log" >&2; fail "install"; }
prefix=$(realpath "$tmp/prefix")
share=$prefix/share
[ -x "$prefix/bin/tovra" ] || fail "no installed program"
[ -f "$share/applications/mimeinfo.cache" ] || fail "the install built no MIME cache"

# A desktop of no particular kind whose only applications are the prefix's, and a user who has
# chosen no defaults.
home=$tmp/home
mkdir -p "$home/config" "$home/xdg" "$home/data" "$home/cache" "$home/state" "$home/runtime"
chmod 700 "$home/runtime"
desktop=(env -i "PATH=$PATH" "HOME=$home" "XDG_CONFIG_HOME=$home/config" "XDG_CONFIG_DIRS=$home/xdg"
  "XDG_DATA_HOME=$home/data" "XDG_RUNTIME_DIR=$home/runtime" "XDG_CURRENT_DESKTOP=X-Generic"
  "DBUS_SESSION_BUS_ADDRESS=unix:path=$home/no-bus")
for type in text/markdown text/x-markdown; do
  got=$("${desktop[@]}" "XDG_DATA_DIRS=$share" xdg-mime query default "$type")
  [ "$got" = org.tovra.Tovra.desktop ] || fail "default for $type is '$got'"
done

# The installed program, given a URI whose path needs decoding. The system's folders stay
# behind the prefix for GTK's own schemas and icons.
mkdir -p "$tmp/files"
printf '# Note\n\nText.\n' >"$tmp/files/note one.md"
uri="file://$(realpath "$tmp/files")/note%20one.md"
"${desktop[@]}" "XDG_DATA_DIRS=$share:/usr/local/share:/usr/share" "XDG_CACHE_HOME=$home/cache" \
  "XDG_STATE_HOME=$home/state" "DISPLAY=${DISPLAY:-}" "XAUTHORITY=${XAUTHORITY:-}" "LANG=C.UTF-8" "G_MESSAGES_DEBUG=tovra" \
  "GSETTINGS_BACKEND=memory" "NO_AT_BRIDGE=1" "GTK_A11Y=none" "GSK_RENDERER=cairo" \
  "TOVRA_TRACE_LAUNCH=$tmp/app.trace" "$prefix/bin/tovra" "$uri" >"$tmp/app.log" 2>&1 &
pid=$!

# Waits for a whole line in a file while the program runs; the limit only bounds a broken test.
waitFor() {
  local line=$1 file=$2
  for _ in $(seq 3000); do
    grep -qxE -- "$line" "$file" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.02
  done
  grep -qxE -- "$line" "$file" 2>/dev/null
}

waitFor ".*window revealed: note one\.md" "$tmp/app.log" || fail "the file did not open"
# The page came up in the window and took the text.
waitFor "[-0-9.]+ editable" "$tmp/app.trace" || fail "the editor page did not load"
grep -qF "resources: $share/tovra; page: $share/tovra/web; catalogues: $share/locale" "$tmp/app.log" ||
  fail "the program did not take its files from $share"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "exit status $status"
if grep -q CRITICAL "$tmp/app.log"; then fail "critical messages"; fi
echo "installed into $prefix: Markdown opens with org.tovra.Tovra.desktop; the program ran from its prefix"
