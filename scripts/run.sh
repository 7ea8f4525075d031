#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program on the given file (this README when
# none is given): for now the core's file reader, which shows how Tovra decodes a file.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target tovra-decode
exec build/core/tools/tovra-decode "${1:-README.md}" --text
