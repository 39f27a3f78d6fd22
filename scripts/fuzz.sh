#!/usr/bin/env bash
# Runs a fuzz target (or all of them, side by side) for a number of seconds, starting from its
# seed corpus in tests/fuzz/corpus/TARGET. Builds the targets with clang first, in build-fuzz/.
#
#   scripts/fuzz.sh TARGET SECONDS     e.g. scripts/fuzz.sh program 600
#   scripts/fuzz.sh all SECONDS        every target at once, one core each
#
# Targets: text_reader, dos_path, dos_pattern, dos_attributes, split_words, text_screen, program.
# What a run finds is kept in build-fuzz/corpus/TARGET (new inputs) and, for a crash or a broken
# invariant, build-fuzz/artifacts/TARGET/crash-* (the input, also shown in the log as hex).
# Exit status: 0 when nothing was found.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${TOVRIN_FUZZ_BUILD:-$here/build-fuzz}"  # another folder keeps a long run apart
[ $# -eq 2 ] || { echo "usage: $0 TARGET|all SECONDS" >&2; exit 2; }
target="$1"
seconds="$2"

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DTOVRIN_FUZZ=ON -DTOVRIN_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target tovrin_fuzzers -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))" >/dev/null

run_one() {
  local name="$1"
  local binary="$build/${name}_fuzz"
  local corpus="$build/corpus/$name"
  local artifacts="$build/artifacts/$name"
  local log="$build/$name.log"
  [ -x "$binary" ] || { echo "no fuzz target $name" >&2; return 2; }
  mkdir -p "$corpus" "$artifacts"
  local options=(-max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048
                 -artifact_prefix="$artifacts/")
  [ -f "$here/tests/fuzz/$name.dict" ] && options+=(-dict="$here/tests/fuzz/$name.dict")
  [ "$name" = text_reader ] && options+=(-max_len=8192)
  local status=0
  "$binary" "${options[@]}" "$corpus" "$here/tests/fuzz/corpus/$name" >"$log" 2>&1 || status=$?
  local stats
  stats="$(grep -E '^#[0-9]+.*DONE|stat::number_of_executed_units|stat::average_exec_per_sec' "$log" | tr '\n' ' ')"
  if [ "$status" -ne 0 ]; then
    echo "== $name: FAILED (status $status)"
    tail -n 60 "$log"
    for input in "$artifacts"/*; do
      [ -f "$input" ] || continue
      echo "-- input $input ($(stat -c %s "$input") bytes), as hex:"
      od -An -tx1 -v "$input" | head -n 200
    done
    return 1
  fi
  echo "== $name: passed ${seconds}s; $stats"
  grep -E '^#[0-9]+.*DONE' "$log" | tail -n 1 || true
}

if [ "$target" = all ]; then
  names=(text_reader dos_path dos_pattern dos_attributes split_words text_screen program)
  pids=()
  for name in "${names[@]}"; do
    run_one "$name" >"$build/$name.summary" 2>&1 &
    pids+=($!)
  done
  failed=0
  for i in "${!names[@]}"; do
    wait "${pids[$i]}" || failed=1
    cat "$build/${names[$i]}.summary"
  done
  exit "$failed"
fi
run_one "$target"
