#!/bin/sh
# Runs every fuzz target (or those named) for SECONDS each, several at once.
# Usage: fuzz/run.sh BUILD_DIR [target ...]   e.g. fuzz/run.sh build-fuzz package jpeg
# Seeds are written by BUILD_DIR/bin/fuzz_seeds into BUILD_DIR/fuzz-seeds;
# corpora grow under BUILD_DIR/fuzz-corpus/<target>; crashes land in
# BUILD_DIR/fuzz-artifacts/<target>/; logs in BUILD_DIR/fuzz-logs/.
set -eu
build=${1:?build folder}
shift
src=$(cd "$(dirname "$0")/.." && pwd)
seconds=${SECONDS_PER_TARGET:-60}
jobs=${FUZZ_PARALLEL:-2}
targets=${*:-$(cd "$build/bin" && ls -- *_fuzz | sed 's/_fuzz$//')}

export QT_QPA_PLATFORM=offscreen
[ -d "$build/fuzz-seeds" ] || "$build/bin/fuzz_seeds" "$build/fuzz-seeds"
mkdir -p "$build/fuzz-logs"
running=0
for t in $targets; do
  mkdir -p "$build/fuzz-artifacts/$t" "$build/fuzz-corpus/$t" "$build/fuzz-seeds/$t"
  extra=""
  [ -d "$src/fuzz/regressions/$t" ] && extra="$src/fuzz/regressions/$t"
  # shellcheck disable=SC2086
  "$build/bin/${t}_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-artifacts/$t/" "$build/fuzz-corpus/$t" "$build/fuzz-seeds/$t" $extra \
    >"$build/fuzz-logs/$t.log" 2>&1 &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait || true; running=0; fi
done
wait || true
for t in $targets; do
  printf '%-14s %s\n' "$t" "$(grep -E '^#[0-9]+' "$build/fuzz-logs/$t.log" | tail -1 | tr -s '\t ' ' ')"
  grep -E '^(==[0-9]+==ERROR|SUMMARY)|deadly signal|ALARM: working on the last Unit' "$build/fuzz-logs/$t.log" | head -2 || true
done
