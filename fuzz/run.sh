#!/bin/sh
# Runs every fuzz target (or those named) for SECONDS each, several at once.
# Usage: fuzz/run.sh BUILD_DIR [target ...]   e.g. fuzz/run.sh build-fuzz package jpeg
# Corpora grow under BUILD_DIR/fuzz-corpus/<target>; crashes land in
# BUILD_DIR/fuzz-artifacts/<target>/; logs in BUILD_DIR/fuzz-logs/.
set -eu
build=${1:?build folder}
shift
src=$(cd "$(dirname "$0")/.." && pwd)
seconds=${SECONDS_PER_TARGET:-60}
jobs=${FUZZ_PARALLEL:-3}
targets=${*:-"package gfile archive fig_list items profile formula csv metafile jpeg"}

seed() {  # target: fills an empty corpus folder with its seeds
  dir=$build/fuzz-corpus/$1
  mkdir -p "$dir"
  [ -n "$(ls -A "$dir")" ] && return 0
  case $1 in
    package|fig_list|items) cp "$src"/samples/*.wqd "$dir"/ ;;
    gfile)  # one page: a dated title-less record, a rectangle in list 1, list 2 empty
      printf '\155\013\003\000\000\000\001\000\020\000\000\000\047\000\000\000' >"$dir/page.kfm"
      printf '\350\007\001\005\001\000\000\011\000\001\000\202\056\306\101\022\002' >>"$dir/page.kfm"
      printf '\000\000\000\000\366\377\001\000\003\002\000\000\144\000\144\000\310\000\054\001\000\000' >>"$dir/page.kfm" ;;
    archive)  # members "A" (abc) and "BC" (de)
      printf '\156\013\001\000\000\000\002\000\007\000\002A\000\003BC\000' >"$dir/two.kfx"
      printf '\003\000\000\000\002\000\000\000abcde' >>"$dir/two.kfx" ;;
    jpeg) cp "$src"/testing/fixtures/*.jpg "$dir"/ ;;
    profile) printf '[A]\r\nB=1\r\n; note\r\n[ C ]\r\n D = "x y" \r\n' >"$dir/seed.ini" ;;
    csv) printf 'a,"b ""c""",d\r\n"e\r\nf",\t,g\r\n\032tail' >"$dir/seed.csv" ;;
    formula) printf '1+2*3' >"$dir/a"; printf 'SUM(1,2)/4' >"$dir/b"; printf '"a"&"b"' >"$dir/c" ;;
    metafile) printf '\0' >"$dir/empty" ;;
  esac
}

mkdir -p "$build/fuzz-logs"
running=0
for t in $targets; do
  seed "$t"
  mkdir -p "$build/fuzz-artifacts/$t"
  QT_QPA_PLATFORM=offscreen "$build/bin/${t}_fuzz" -max_total_time="$seconds" -rss_limit_mb=2048 \
    -artifact_prefix="$build/fuzz-artifacts/$t/" "$build/fuzz-corpus/$t" >"$build/fuzz-logs/$t.log" 2>&1 &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait; running=0; fi
done
wait
for t in $targets; do
  printf '%-10s %s\n' "$t" "$(grep -E '^(Done|==[0-9]+==ERROR|SUMMARY)|deadly signal|timeout' "$build/fuzz-logs/$t.log" | head -2 | tr '\n' ' ')"
done
