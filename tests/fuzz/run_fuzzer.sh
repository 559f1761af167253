#!/usr/bin/env bash
# Runs one fuzz target for a while on a scratch copy of its seeds, so the
# committed corpus never grows:
#   run_fuzzer.sh NAME BINARY SECONDS SCRATCH_DIR
# Fails when the target finds a crash, a leak, a timeout or runs out of
# memory; the input that did it is left in SCRATCH_DIR, never in the tree.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: run_fuzzer.sh NAME BINARY SECONDS SCRATCH_DIR" >&2
  exit 2
fi
name=$1 binary=$2 seconds=$3 scratch=$4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [ ! -x "$binary" ]; then
  echo "$name: no fuzz target at $binary (build it with ./dev fuzz, or the fuzz.build test)" >&2
  exit 1
fi

rm -rf "$scratch"
mkdir -p "$scratch/corpus"
if [ -d "$here/corpus/$name" ]; then
  cp -R "$here/corpus/$name/." "$scratch/corpus/"
fi

options=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1
         -artifact_prefix="$scratch/")
[ -f "$here/$name.dict" ] && options+=(-dict="$here/$name.dict")
symbolizer=$(command -v llvm-symbolizer || command -v llvm-symbolizer-14 || true)
[ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH="$symbolizer"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

status=0
"$binary" "${options[@]}" "$scratch/corpus" >"$scratch/fuzz.log" 2>&1 || status=$?

shopt -s nullglob
findings=("$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$scratch"/oom-*)
if [ "$status" -ne 0 ] || [ ${#findings[@]} -gt 0 ]; then
  # The report without libFuzzer's progress lines.
  grep -vE '^#[0-9]+[[:space:]]' "$scratch/fuzz.log" | tail -n 60 >&2
  echo "$name: FAILED (exit $status); full log: $scratch/fuzz.log" >&2
  for finding in "${findings[@]}"; do
    echo "$name: found $finding; reproduce with: $binary $finding" >&2
  done
  exit 1
fi

# The closing status line: "#RUNS DONE cov: N ft: N corp: N/Nb ... exec/s: N rss: NMb".
done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$scratch/fuzz.log" | tail -n 1 || true)
runs=$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$done_line")
field() { sed -nE "s|.* $1: ([^ ]+).*|\\1|p" <<<"$done_line"; }
echo "$name: passed, ${runs:-?} runs in ${seconds}s, $(field exec/s) exec/s, cov $(field cov), ft $(field ft), corpus $(field corp)"
