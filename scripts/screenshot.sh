#!/usr/bin/env bash
# screenshot.sh [BUILD_DIR] - makes the README's picture again: the real program, built in
# BUILD_DIR (build by default), on a private X server with a fresh home, showing a note of a small
# notes folder in live mode, written to resources/screenshots/live-mode.png.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ -z "${TOVRA_SCREENSHOT_INSIDE:-}" ]; then
  build=${1:-build}
  cmake --build "$build" --target tovra >/dev/null
  program=$(realpath "$build/Tovra/app/tovra")
  export TOVRA_SOURCE_DIR="$root" TOVRA_SCREENSHOT_INSIDE=1
  exec dbus-run-session -- bash Tovra/testing/x-server.sh -s "-screen 0 1400x960x24" bash "$0" "$program"
fi

# On the private server, with the end-to-end tests' private home and helpers.
source "$root/Tovra/testing/end-to-end.sh"
out="$root/resources/screenshots/live-mode.png"
notes="$HOME/Notes"
mkdir -p "$notes/Recipes"
cat >"$notes/Trip to Lisbon.md" <<'NOTE'
# Trip to Lisbon

A long weekend in **Lisbon**, planned with the [[Reading list]] in mind.

## Before we go

- [x] Book the flights
- [x] Find a room in *Alfama*
- [ ] Buy a tram pass

## Days

| Day | Plan |
|---|---|
| Friday | Castelo de São Jorge, sunset at a miradouro |
| Saturday | Belém: the tower and the pastéis |
| Sunday | LX Factory, then home |

> *Saudade*: a longing for what is far away.

The budget per day is $b = \frac{600}{3} = 200$ euros. #travel
NOTE
printf '# Reading list\n\n- *The Book of Disquiet*\n- *Journey to Portugal*\n' >"$notes/Reading list.md"
printf '# Pastéis de nata\n\nPuff pastry, custard, a very hot oven.\n' >"$notes/Recipes/Pastéis de nata.md"

e2e_open "$notes/Trip to Lisbon.md"
e2e_focus "Trip to Lisbon.md"
window=$(xdotool search --onlyvisible --name '^Trip to Lisbon.md$' | head -n 1)
xdotool windowsize --sync "$window" 1280 860
xdotool windowmove --sync "$window" 0 0
# Away from the text, and the caret at the end, so the picture shows the note as it reads.
xdotool mousemove 1390 950
e2e_keys ctrl+End
# Until two pictures a moment apart are the same: the formula and the fonts have settled.
shot() { import -window "$window" "$1" 2>/dev/null; }
settled() {
  shot "$e2e_scratch/a.png"
  sleep 0.5
  shot "$e2e_scratch/b.png"
  [ "$(compare -metric AE "$e2e_scratch/a.png" "$e2e_scratch/b.png" null: 2>&1)" = 0 ]
}
e2e_wait "the window's picture settled" settled
mkdir -p "$(dirname "$out")"
convert "$e2e_scratch/b.png" -strip "$out"
e2e_quit
echo "written: $out"
