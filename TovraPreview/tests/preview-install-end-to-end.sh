#!/usr/bin/env bash
# preview-install-end-to-end.sh CMAKE BUILD_DIR - installs the previewer and the editor page's
# files into a temporary prefix, then runs the installed tovra-preview as a file manager would:
# with no folder overrides it finds its scripts and draws a note's formula, diagram and picture
# (the note lies outside the home folder), it refuses to write over the note, its thumbnailer
# entry gives a thumbnail inside a sandbox with no display, and --show opens a window on the
# note that shows the picture. Needs a display (ctest runs it under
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

# The note lies outside the home folder, with a picture beside it.
mkdir -p "$tmp/home/config" "$tmp/notes/pics"
convert -size 240x120 xc:'#e01b24' "$tmp/notes/pics/red.png"
cat >"$tmp/notes/note.md" <<'NOTE'
# Plan

The area is $\pi r^2$.

![red](pics/red.png)

```mermaid
graph TD
  Start-->Finish
```
NOTE
cp "$tmp/notes/note.md" "$tmp/note.orig"
run=(env -u TOVRA_PREVIEW_DIR -u TOVRA_WEB_DIR -u TOVRA_LOCALE_DIR "HOME=$tmp/home" "XDG_CONFIG_HOME=$tmp/home/config"
  GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GSK_RENDERER=cairo "$program")

"${run[@]}" "$tmp/notes/note.md" -o "$tmp/page.html" 2>"$tmp/page.log" || { cat "$tmp/page.log" >&2; fail "page"; }
grep -q '<span class="md-math"><svg' "$tmp/page.html" || fail "the formula is not typeset"
grep -q '<div class="ql-light"><svg' "$tmp/page.html" || fail "no light diagram"
grep -q '<div class="ql-dark"><svg' "$tmp/page.html" || fail "no dark diagram"
grep -q '<img src="data:image/png;base64,' "$tmp/page.html" || fail "the picture is not inlined"

# An output that is the note, here through a link, is refused and the note stays.
ln -s "$tmp/notes/note.md" "$tmp/link.md"
if "${run[@]}" "$tmp/notes/note.md" -o "$tmp/link.md" 2>"$tmp/same.log"; then fail "the note was overwritten"; fi
grep -q 'the output would replace the note' "$tmp/same.log" || { cat "$tmp/same.log" >&2; fail "no message"; }
cmp -s "$tmp/notes/note.md" "$tmp/note.orig" || fail "the note changed"

# The installed thumbnailer entry's Exec line as a thumbnail service runs it: under bwrap, no
# display, no network, only /usr and the install, the note bound alone, a private /tmp.
exec_line=$(sed -n 's/^Exec=//p' "$prefix/share/thumbnailers/tovra-preview.thumbnailer")
read -r -a words <<<"$exec_line"
command=()
for word in "${words[@]}"; do
  case $word in
    %s) command+=(256) ;;
    %i) command+=(/tmp/gnome-desktop-file-to-thumbnail.md) ;;
    %o) command+=(/tmp/gnome-desktop-thumbnailer.png) ;;
    *) command+=("$word") ;;
  esac
done
mkdir "$tmp/service"
sandbox=(bwrap --ro-bind /usr /usr --ro-bind /etc/ld.so.cache /etc/ld.so.cache)
for dir in bin lib lib64 sbin; do [ -L "/$dir" ] && sandbox+=(--symlink "usr/$dir" "/$dir"); done
sandbox+=(--proc /proc --dev /dev --chdir / --setenv GIO_USE_VFS local --unshare-all --die-with-parent --clearenv
  --setenv PATH "$prefix/bin:/usr/bin" --bind "$tmp/service" /tmp
  --ro-bind "$tmp/notes/note.md" /tmp/gnome-desktop-file-to-thumbnail.md
  # After /tmp, which would hide the install lying in it.
  --ro-bind "$prefix" "$prefix")
"${sandbox[@]}" "${command[@]}" 2>"$tmp/thumbnail.log" || { cat "$tmp/thumbnail.log" >&2; fail "thumbnail"; }
[ "$(identify -format %h "$tmp/service/gnome-desktop-thumbnailer.png")" = 256 ] || fail "no thumbnail of 256 pixels"
[ -n "${TOVRA_E2E_KEEP:-}" ] && cp "$tmp/service/gnome-desktop-thumbnailer.png" "$TOVRA_E2E_KEEP/thumbnail.png"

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
# The picture from outside the home folder shows in the window.
until xwd -silent -id "$window" -out "$tmp/window.xwd" 2>/dev/null &&
  [ "$(convert "xwd:$tmp/window.xwd" -fuzz 6% -fill black +opaque '#e01b24' -fill white -opaque '#e01b24' \
    -format '%[fx:mean>0.01]' info: 2>/dev/null)" = 1 ]; do
  kill -0 "$pid" 2>/dev/null || fail "the program ended before its picture showed"
  [ "$SECONDS" -lt "$deadline" ] || fail "the picture did not show"
  sleep 0.2
done
[ -n "${TOVRA_E2E_KEEP:-}" ] && convert "xwd:$tmp/window.xwd" "$TOVRA_E2E_KEEP/window.png"
echo "PASS"
