#!/usr/bin/env bash
# Runs the tests whose threads meet in time (the speaker's thread, the sound card's recording, the
# deletion guard) many times in a row while every processor is kept busy by stress-ng, four
# workers a processor: a test that waits a fixed time instead of for what it expects fails here.
#
#   scripts/stress-timing.sh BUILD ROUNDS     e.g. scripts/stress-timing.sh build 100
#
# BUILD is a build folder with tovrin_tests (Linux) or tovrin_tests.exe (the Windows cross
# build, run through Wine with the WINEPREFIX given). Stops at the first failing round and shows
# its output. Exit status: 0 when every round passed.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 BUILD ROUNDS" >&2; exit 2; }
build="$1"
rounds="$2"
command -v stress-ng >/dev/null || { echo "stress-ng is not installed (apt-get install stress-ng)" >&2; exit 2; }

filter='SpeakerThread.*:DeferredSpeaker.*:ToneTimeline.*:SoundCardRecording.*:DeletionGuard*'
if [ -x "$build/tovrin_tests" ]; then
  tests=("$build/tovrin_tests")
elif [ -f "$build/tovrin_tests.exe" ]; then
  if setarch -R true 2>/dev/null; then tests=(setarch -R wine "$build/tovrin_tests.exe"); else tests=(wine "$build/tovrin_tests.exe"); fi
  export WINEDEBUG=-all
else
  echo "no tovrin_tests in $build" >&2
  exit 2
fi

log=$(mktemp "${TMPDIR:-/tmp}/tovrin-stress.XXXXXX")
stress-ng --cpu $((4 * $(nproc))) --timeout 0 --quiet >/dev/null 2>&1 &
stress=$!
trap 'kill "$stress" 2>/dev/null || true; wait "$stress" 2>/dev/null || true; rm -f "$log"' EXIT

start=$(date +%s)
for round in $(seq "$rounds"); do
  if ! "${tests[@]}" --gtest_filter="$filter" >"$log" 2>&1 </dev/null; then
    cat "$log"
    echo "stress-timing: round $round of $rounds failed" >&2
    exit 1
  fi
done
passed=$(grep -a -o 'PASSED  \] [0-9]* test' "$log" | grep -o '[0-9]*' || true)
echo "stress-timing: $rounds rounds of ${passed:-?} tests passed under stress-ng --cpu $((4 * $(nproc))) in $(($(date +%s) - start)) s"
