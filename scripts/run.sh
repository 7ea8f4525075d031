#!/usr/bin/env bash
# Installs what is missing, builds, and runs Tovra with the given files and folders (none: an
# untitled window). Paths are taken from where it is called, not from the checkout.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
export CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRA_UNITY_BUILD=ON >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target tovra
exec "$(cat "$root/build/tovra-program")" "$@"
