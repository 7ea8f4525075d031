#!/usr/bin/env bash
# Installs what is missing, builds, and runs Tovra with the given files and folders (none: an
# untitled window).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target tovra
exec build/Tovra/tovra "$@"
