#!/usr/bin/env bash
# systemd-analyze verify finds nothing wrong with the example units, on copies whose ExecStart
# names the program just built (verify refuses a unit whose program is missing) and with the
# manual page they point to. Usage: systemd_units_test.sh SOURCE_DIR PROGRAM
set -euo pipefail
source_dir=$1
program=$2
command -v systemd-analyze >/dev/null || { echo "SKIPPED: systemd-analyze is not installed (Debian's systemd)"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tovrin-units.XXXXXX")
trap 'rm -rf "$work"' EXIT

grep -qx 'ExecStart=/usr/bin/tovrin' "$source_dir/contrib/tovrin.service" || { echo "the service does not start /usr/bin/tovrin"; exit 1; }
sed "s|^ExecStart=/usr/bin/tovrin|ExecStart=$program|" "$source_dir/contrib/tovrin.service" >"$work/tovrin.service"
cp "$source_dir/contrib/tovrin.timer" "$work/tovrin.timer"
mkdir -p "$work/man/man1"
cp "$source_dir/doc/tovrin.1" "$work/man/man1/"

# verify reports unknown keys and other faults without failing: any word from it is a fault.
messages=$(MANPATH="$work/man" SYSTEMD_LOG_COLOR=0 systemd-analyze verify "$work/tovrin.service" "$work/tovrin.timer" 2>&1) \
  || { echo "systemd-analyze verify failed:"; echo "$messages"; exit 1; }
if [ -n "$messages" ]; then
  echo "systemd-analyze verify:"; echo "$messages"; exit 1
fi
echo "tovrin.service and tovrin.timer verify cleanly"
