#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the whole suite and the
# README's run command, then the core, bindings, document layers, the folder and notes models, the assets layer and the AI layer
# under AddressSanitizer and UndefinedBehaviorSanitizer, the bindings under ThreadSanitizer, then
# each fuzzer briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
jobs=$(nproc)
fuzz_seconds=${TOVRA_FUZZ_SECONDS:-15}
# Line tables are enough for every stack CI prints, and full debug information costs a quarter
# of the compile time; the sanitizer builds need no more than -O1.
release_flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
  -DTOVRA_UNITY_BUILD=ON)
checked_flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DTOVRA_UNITY_BUILD=ON)
# The window tests mostly wait on their pages and X servers (about half a core each while they
# run), so the main pass runs twice as many tests as there are cores; a test with a display still
# counts as two. The sanitizer passes are processor-bound and stay at one per core.
test_jobs=$((jobs * 2))

echo "== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${release_flags[@]}" >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$test_jobs"

echo "== the README's run command, until a window shows the file it was given"
bash scripts/check-run.sh

# Each test but the end-to-end scripts is named after its executable, so a label's tests name the
# targets to build; the scripts drive the whole program, which the checked builds leave out.
targets_of() { ctest --test-dir "$1" -L "$2" -LE end-to-end -N | sed -n 's/^ *Test *#[0-9]*: *//p'; }

sanitized='^(core|bindings|document|storage|platform|folders|notes|assets|ai)$'
echo "== core, bindings, document layers, folder and notes models, assets, the AI layer under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${checked_flags[@]}" -DTOVRA_SANITIZE=ON \
  -DTOVRA_BENCH=OFF >/dev/null
# shellcheck disable=SC2046
cmake --build build-asan -j "$jobs" --target $(targets_of build-asan "$sanitized")
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -L "$sanitized" -LE end-to-end --output-on-failure -j "$jobs"

echo "== core calls from many threads under ThreadSanitizer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${checked_flags[@]}" -DTOVRA_SANITIZE_THREAD=ON \
  -DTOVRA_CORE_ONLY=ON -DTOVRA_BENCH=OFF >/dev/null
# shellcheck disable=SC2046
cmake --build build-tsan -j "$jobs" --target $(targets_of build-tsan bindings)
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/TovraCore/tests/tsan.supp" \
  ctest --test-dir build-tsan -L bindings -LE end-to-end --output-on-failure -j "$jobs"

echo "== fuzzers, ${fuzz_seconds}s each"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${checked_flags[@]}" -DTOVRA_FUZZ=ON \
  -DTOVRA_BENCH=OFF >/dev/null
fuzzers=$(cmake --build build-fuzz --target help | sed -n 's/^\([a-z0-9_]*_fuzz\):.*/\1/p' | sort)
# shellcheck disable=SC2086
cmake --build build-fuzz -j "$jobs" --target $fuzzers
# fuzz_one NAME: runs one fuzzer for its time; its verdict, and on a finding the log's end, go to
# NAME.result, so fuzzers running side by side print whole reports in order.
fuzz_one() {
  local f=$1 corpus="build-fuzz/corpus/$1" bin seeds
  rm -f "build-fuzz/$f.result"
  mkdir -p "$corpus"
  bin=$(find build-fuzz -type f -name "$f" -perm -u+x | head -n 1)
  # Committed seeds, where a fuzzer has them, start it off inside its input format.
  seeds=$(find core Tovra -type d -path "*/fuzz/seeds/$f" | head -n 1)
  # shellcheck disable=SC2086
  if "$bin" "$corpus" $seeds -max_total_time="$fuzz_seconds" -print_final_stats=0 \
    -artifact_prefix="build-fuzz/$f-" >"build-fuzz/$f.log" 2>&1; then
    echo "fuzz $f: no finding" >"build-fuzz/$f.result"
  else
    { echo "fuzz $f: FAILED"; tail -n 40 "build-fuzz/$f.log"; } >"build-fuzz/$f.result"
    return 1
  fi
}
# Each fuzzer is one process on one core: as many run at once as there are cores.
failed=0
running=0
for f in $fuzzers; do
  fuzz_one "$f" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=$((failed + 1))
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=$((failed + 1))
  running=$((running - 1))
done
for f in $fuzzers; do cat "build-fuzz/$f.result"; done
count=$(echo "$fuzzers" | wc -w)
echo "fuzz: $((count - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
