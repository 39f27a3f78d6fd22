#!/usr/bin/env bash
# Builds the benchmark and the program when needed (an optimised build of their own, without
# sanitizers) and runs it: the deletion of 100,000 *.MSG files beside find, the peak memory of
# the deletion for 1,000 and 100,000 files, the whole program on one line of 100,000 files,
# system calls and time per listed line, and the preview and the run in one folder of 100,000
# files and in 1,000 folders of 100, each over several rounds. Arguments go to the
# benchmark:
#   bench/run.sh [--rounds R] [--dir BASE] [--files N] [--others M] [--lines L]
#                [--folders F] [--per-folder P] [--program PATH]
#                [--only deletion,memory,program,lines,preview,run]
# BUILD_DIR chooses the build directory (default: build-bench in the repository). All trees are
# made in a new folder under BASE ($TMPDIR or /tmp by default), which is removed at the end.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$repo/build-bench}"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOVRIN_TESTS=OFF >"$log" 2>&1 ||
    { cat "$log"; exit 1; }
else
  cmake -S "$repo" -B "$build" >"$log" 2>&1 || { cat "$log"; exit 1; }  # picks up new sources
fi
jobs="$(nproc)"
[ "$jobs" -le 8 ] || jobs=8
cmake --build "$build" --target tovrin tovrin_bench -j"$jobs" >"$log" 2>&1 ||
  { cat "$log"; exit 1; }
"$build/tovrin_bench" "$@"
