#!/usr/bin/env bash
# preview-install-end-to-end.sh CMAKE BUILD_DIR - installs the previewer and the editor page's
# files into a temporary prefix, then runs the installed tovra-preview as a file manager would:
# with no folder overrides it finds its scripts and draws a note's formula and diagram, and
# --show opens a window on the note that shows something. Needs a display (ctest runs it under
# a private X server).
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
  [ -f "$tmp/show.log" ] && { echo "--- program log" >&2; cat "$tmp/show.log" >&2; }
  exit 1
}

# The previewer's own install and the web files it reads.
for dir in web-build TovraPreview; do
  "$cmake" -DCMAKE_INSTALL_PREFIX="$tmp/prefix" -P "$build/$dir/cmake_install.cmake" >>"$tmp/install.log" ||
    { cat "$tmp/install.log" >&2; fail "install of $dir"; }
done
prefix=$(realpath "$tmp/prefix")
program=$prefix/bin/tovra-preview
[ -x "$program" ] || fail "no installed program"
[ -f "$prefix/share/applications/tovra-preview.desktop" ] || fail "no desktop entry"
[ -f "$prefix/share/thumbnailers/tovra-preview.thumbnailer" ] || fail "no thumbnailer entry"

mkdir -p "$tmp/home/config" "$tmp/notes"
cat >"$tmp/notes/note.md" <<'NOTE'
# Plan

The area is $\pi r^2$.

```mermaid
graph TD
  Start-->Finish
```
NOTE
run=(env -u TOVRA_PREVIEW_DIR -u TOVRA_WEB_DIR -u TOVRA_LOCALE_DIR "HOME=$tmp/home" "XDG_CONFIG_HOME=$tmp/home/config"
  GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GSK_RENDERER=cairo "$program")

"${run[@]}" "$tmp/notes/note.md" -o "$tmp/page.html" 2>"$tmp/page.log" || { cat "$tmp/page.log" >&2; fail "page"; }
grep -q '<span class="md-math"><svg' "$tmp/page.html" || fail "the formula is not typeset"
grep -q '<div class="ql-light"><svg' "$tmp/page.html" || fail "no light diagram"
grep -q '<div class="ql-dark"><svg' "$tmp/page.html" || fail "no dark diagram"

"${run[@]}" --show "$tmp/notes/note.md" >"$tmp/show.log" 2>&1 &
pid=$!
deadline=$((SECONDS + 120))
window=
until window=$(xdotool search --name '^note$' 2>/dev/null | head -n 1) && [ -n "$window" ]; do
  kill -0 "$pid" 2>/dev/null || fail "the program ended before its window opened"
  [ "$SECONDS" -lt "$deadline" ] || fail "no window"
  sleep 0.1
done
# Not blank: the page has drawn, in more than a handful of colours.
until xwd -silent -id "$window" -out "$tmp/window.xwd" 2>/dev/null &&
  [ "$(identify -format %k "xwd:$tmp/window.xwd" 2>/dev/null || echo 0)" -gt 16 ]; do
  kill -0 "$pid" 2>/dev/null || fail "the program ended before its page showed"
  [ "$SECONDS" -lt "$deadline" ] || fail "the window stayed blank"
  sleep 0.2
done
echo "PASS"
