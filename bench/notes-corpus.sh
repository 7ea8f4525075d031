# notes-corpus.sh - sourced by the benchmarks: makes (once per generator version) the generated
# notes tree they share, and prints its path.
#
#   corpus=$(notes_corpus "$build" [FILES [MEGABYTES [digits]]])
#
# "digits" makes the digit-heavy variant (make_notes_corpus.py --digits).
notes_corpus() {
  local build=$1 files=${2:-} megabytes=${3:-} kind=${4:-}
  local name=notes${files:+-$files}${megabytes:+-${megabytes}mb}${kind:+-$kind}
  local corpus="$build/bench-corpus/$name" stamp="$build/bench-corpus/$name.sha256"
  local want
  want=$(sha256sum bench/make_notes_corpus.py | cut -d' ' -f1)
  if [ ! -d "$corpus" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
    echo "generating the notes corpus in $corpus ..." >&2
    mkdir -p "$build/bench-corpus"
    python3 bench/make_notes_corpus.py "$corpus" ${files:+--files "$files"} ${megabytes:+--megabytes "$megabytes"} \
      ${kind:+--$kind} >&2
    echo "$want" > "$stamp"
  fi
  echo "$corpus"
}
