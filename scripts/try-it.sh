#!/usr/bin/env bash
# A safe first run: builds a small tree of message areas in a new temporary folder, maps drive
# M to it, writes a TOVRIN.BBS there and runs the program; nothing outside that folder is used.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
if [ ! -x "$here/build/tovrin" ]; then
  # The program alone: the tests are not needed to try it.
  echo "Building the program in $here/build (the tests are left out; a minute at most) ..."
  log=$(mktemp)
  if ! { cmake -S "$here" -B "$here/build" && cmake --build "$here/build" --target tovrin -j "$(nproc)"; } >"$log" 2>&1; then
    cat "$log"; rm -f "$log"; echo "the build failed"; exit 1
  fi
  rm -f "$log"
  echo
fi

demo="$(mktemp -d "${TMPDIR:-/tmp}/tovrin-try.XXXXXX")"
mkdir -p "$demo/netmail" "$demo/echo/fido" "$demo/local" "$demo/bbs"
touch "$demo/netmail/1.MSG" "$demo/netmail/2.msg" "$demo/netmail/README.TXT"
touch "$demo/echo/fido/100.MSG" "$demo/echo/fido/.hidden.MSG"
touch "$demo/local/KEEP.MSG" && chmod a-w "$demo/local/KEEP.MSG"
printf '; message areas to empty\r\nM:\\NETMAIL\r\nM:\\ECHO\\FIDO\r\nM:\\LOCAL\r\nM:\\MISSING\r\nM:\\BBS\r\n' \
  >"$demo/bbs/TOVRIN.BBS"

echo "Message areas before the run, under $demo:"
(cd "$demo" && find . -type f | sort)
echo
(cd "$demo/bbs" && TOVRIN_DRIVE_M="$demo" "$here/build/tovrin" "$@")
echo
echo "What is left:"
(cd "$demo" && find . -type f | sort)
echo "(the folder stays for you to look at; remove it with: rm -rf '$demo')"
