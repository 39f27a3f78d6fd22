#!/usr/bin/env bash
# Builds the benchmark when needed (an optimised build of its own, without sanitizers) and runs
# it: 100,000 *.MSG files deleted by the program's file system beside find -delete, and the peak
# memory of the deletion for 1,000 and 100,000 files. Arguments go to the benchmark:
#   bench/run.sh [--dir BASE] [--files N]
# BUILD_DIR chooses the build directory (default: build-bench in the repository).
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
cmake --build "$build" --target tovrin_bench -j"$(nproc)" >"$log" 2>&1 || { cat "$log"; exit 1; }
"$build/tovrin_bench" "$@"
