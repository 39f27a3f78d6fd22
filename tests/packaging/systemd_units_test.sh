#!/usr/bin/env bash
# The example units: the service and the preview start the program of the configured prefix,
# both read the night's drop-in (tovrin-night.conf) and hold none of its settings themselves,
# systemd-analyze verify finds nothing wrong with them, the hardening of each scores 2.0 or
# better, and every system call of a traced run (a purge with a report) is one the drop-in's
# filter allows. Verify and the trace run on copies whose ExecStart names the program just built
# (verify refuses a unit whose program is missing), with the manual page they point to.
# Usage: systemd_units_test.sh SOURCE_DIR CONFIGURED_SERVICE BINDIR PROGRAM CONFIGURED_PREVIEW
set -euo pipefail
source_dir=$1
service=$2
bindir=$3
program=$4
preview=$5
night="$source_dir/contrib/tovrin-night.conf"
command -v systemd-analyze >/dev/null || { echo "SKIPPED: systemd-analyze is not installed (Debian's systemd)"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tovrin-units.XXXXXX")
trap 'rm -rf "$work"' EXIT

grep -qx "ExecStart=$bindir/tovrin" "$service" || { echo "the service does not start $bindir/tovrin"; grep ExecStart "$service"; exit 1; }
grep -qx "ExecStart=$bindir/tovrin -n" "$preview" || { echo "the preview does not start $bindir/tovrin -n"; grep ExecStart "$preview"; exit 1; }
# What an unattended night needs: a status that tells a bad night, an end to a run that hangs,
# and a filter that fails a call instead of killing the run.
for setting in 'Environment=TOVRIN_EXIT_STATUS=1' 'Environment=TOVRIN_SPEAKER=none' \
               'SystemCallErrorNumber=ENOSYS' 'User=.*' 'WorkingDirectory=.*' 'ReadWritePaths=.*'; do
  grep -qx "$setting" "$night" || { echo "the night's drop-in lacks $setting"; exit 1; }
done
for unit in "$service" "$preview"; do
  grep -qx 'TimeoutStartSec=[0-9].*' "$unit" || { echo "$unit lacks TimeoutStartSec="; exit 1; }
  # Without its drop-in a unit would run as root in / with no sandbox: it must refuse to start.
  grep -qx 'AssertPathExists=/etc/systemd/system/%N.service.d/night.conf' "$unit" ||
    { echo "$unit starts without the night's drop-in"; exit 1; }
  # What the two share is kept in the drop-in alone, so that they cannot drift apart.
  if grep -E '^(User|WorkingDirectory|Environment|ReadWritePaths|Protect[A-Za-z]*|Private[A-Za-z]*|SystemCall[A-Za-z]*)=' "$unit"; then
    echo "$unit holds settings of its own that belong to tovrin-night.conf"; exit 1
  fi
done
grep -q '^OnFailure=' "$preview" && { echo "the preview has an OnFailure="; exit 1; }
sed "s|^ExecStart=.*|ExecStart=$program|" "$service" >"$work/tovrin.service"
sed "s|^ExecStart=.*|ExecStart=$program -n|" "$preview" >"$work/tovrin-preview.service"
mkdir -p "$work/tovrin.service.d" "$work/tovrin-preview.service.d"
cp "$night" "$work/tovrin.service.d/night.conf"
ln -s ../tovrin.service.d/night.conf "$work/tovrin-preview.service.d/night.conf"
cp "$source_dir/contrib/tovrin.timer" "$work/tovrin.timer"
mkdir -p "$work/man/man1"
cp "$source_dir/doc/tovrin.1" "$work/man/man1/"

# verify reports unknown keys and other faults without failing: any word from it is a fault.
messages=$(MANPATH="$work/man" SYSTEMD_LOG_COLOR=0 systemd-analyze verify "$work/tovrin.service" "$work/tovrin-preview.service" "$work/tovrin.timer" 2>&1) \
  || { echo "systemd-analyze verify failed:"; echo "$messages"; exit 1; }
if [ -n "$messages" ]; then
  echo "systemd-analyze verify:"; echo "$messages"; exit 1
fi
echo "tovrin.service, tovrin-preview.service and tovrin.timer verify cleanly"

# The exposure level, 0.0 (safe) to 10.0 (exposed).
for unit in tovrin.service tovrin-preview.service; do
  report=$(systemd-analyze security --offline=true --no-pager "$work/$unit" 2>&1)
  score=$(sed -n "s/.*Overall exposure level for $unit: \([0-9.]*\).*/\1/p" <<<"$report")
  [ -n "$score" ] || { echo "no exposure level in:"; echo "$report"; exit 1; }
  awk -v s="$score" 'BEGIN { exit !(s <= 2.0) }' || { echo "$unit: exposure level $score is above 2.0:"; grep '✗' <<<"$report"; exit 1; }
  echo "$unit: exposure level $score"
done

# The filter: what the service's SystemCallFilter= lines allow, as this systemd lists the sets.
command -v strace >/dev/null || { echo "SKIPPED: the system call check needs strace"; exit 77; }
# A sanitizer's runtime makes calls of its own, which the installed program never makes.
if grep -q __asan_init "$program"; then
  echo "the system call check is left to a build without sanitizers"; exit 0
fi
# The calls of sets (@name) and single calls, one a line.
expand() {
  local entry
  for entry in "$@"; do
    case $entry in
      @*) systemd-analyze syscall-filter --no-pager "$entry" | awk '/^    [^#]/ { print $1 }' |
            while read -r name; do expand "$name"; done ;;
      *) echo "$entry" ;;
    esac
  done
}
allowed=() denied=()
while IFS= read -r line; do
  value=${line#SystemCallFilter=}
  if [[ $value == "~"* ]]; then read -ra sets <<<"${value#\~}"; denied+=("${sets[@]}"); else read -ra sets <<<"$value"; allowed+=("${sets[@]}"); fi
done < <(grep '^SystemCallFilter=' "$night")
[ ${#allowed[@]} -gt 0 ] || { echo "the service has no system call filter"; exit 1; }
expand "${allowed[@]}" | sort -u >"$work/allowed"
if [ ${#denied[@]} -gt 0 ]; then expand "${denied[@]}" | sort -u >"$work/denied"; else : >"$work/denied"; fi
comm -23 "$work/allowed" "$work/denied" >"$work/filter"

# A purge with a report, as the service runs it: plain output, no sound, the status setting.
tree="$work/tree"
mkdir -p "$tree/bbs" "$tree/d/AREA" "$tree/d/EMPTY"
printf 'x' >"$tree/d/AREA/1.MSG"
printf 'x' >"$tree/d/AREA/2.MSG"
printf ';areas\r\nD:\\AREA\r\nD:\\EMPTY\r\nD:\\GONE\r\n' >"$tree/bbs/TOVRIN.BBS"
status=0
(cd "$tree/bbs" && env -i TOVRIN_DRIVE_D="$tree/d" TOVRIN_SPEAKER=none TOVRIN_EXIT_STATUS=1 \
  strace -f -qq -o "$work/trace" "$program" >"$work/output" 2>&1) || status=$?
[ "$status" -eq 1 ] || { echo "the traced run ended with $status, not 1 (a report):"; cat "$work/output"; exit 1; }
[ ! -e "$tree/d/AREA/1.MSG" ] && [ ! -e "$tree/d/AREA/2.MSG" ] || { echo "the traced run purged nothing"; exit 1; }
grep -q "D:\\\\GONE doesn't appear to be a valid directory." "$work/output" || { echo "no report:"; cat "$work/output"; exit 1; }
# The preview of the same list, as tovrin-preview.service runs it, under the same filter.
printf 'x' >"$tree/d/AREA/1.MSG"
status=0
(cd "$tree/bbs" && env -i TOVRIN_DRIVE_D="$tree/d" TOVRIN_SPEAKER=none TOVRIN_EXIT_STATUS=1 \
  strace -f -qq -o "$work/trace-preview" "$program" -n >"$work/output-preview" 2>&1) || status=$?
[ "$status" -eq 1 ] || { echo "the traced preview ended with $status, not 1:"; cat "$work/output-preview"; exit 1; }
[ -e "$tree/d/AREA/1.MSG" ] || { echo "the traced preview deleted a file"; exit 1; }
cat "$work/trace-preview" >>"$work/trace"

# strace names a call its kernel headers do not know by number. x86-64's:
#   syscall_0x1d0 getxattrat (Linux 6.13)
# Calls the program takes an older way for when they fail with ENOSYS, as the filter makes
# calls it does not list fail (each fallback has its test in the host's file tests):
#   getxattrat -> lgetxattr
falls_back=(getxattrat)
sed -E 's/^[0-9]+ +//; s/\(.*//; /^(\+\+\+|---|<\.\.\.)/d' "$work/trace" |
  sed 's/^syscall_0x1d0$/getxattrat/' | sort -u >"$work/used"
missing=()
while read -r call; do
  grep -qx "$call" "$work/filter" && continue
  [[ " ${falls_back[*]} " == *" $call "* ]] && { echo "not in the filter, falls back on ENOSYS: $call"; continue; }
  missing+=("$call")
done <"$work/used"
if [ ${#missing[@]} -gt 0 ]; then
  echo "system calls of the run that the service's filter does not allow: ${missing[*]}"; exit 1
fi
echo "every one of the $(wc -l <"$work/used") system calls of a traced run and preview is allowed by the filter"
