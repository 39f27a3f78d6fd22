#!/usr/bin/env bash
# cpack in the Windows build makes tovrin-<version>-win64.zip: exactly the program, its licence
# with the runtime's notices, the README, the manual as HTML, the example list and the Task
# Scheduler examples, every text in CR LF and no Unix file. Unpacked into a temporary folder,
# its tovrin.exe answers --version and --help and empties a small area, under Wine.
# Usage: zip_test.sh BUILD_DIR SOURCE_DIR EMULATOR...
set -euo pipefail
build_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
shift 2
emulator=("$@")
for tool in unzip wine; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/tovrin-zip.XXXXXX")
own_prefix=
cleanup() {
  if [ -n "$own_prefix" ]; then WINEPREFIX=$own_prefix wineserver -k >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$@"; exit 1; }

(cd "$build_dir" && cpack -B "$work/out") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
zip="$work/out/tovrin-1.00-win64.zip"
[ -f "$zip" ] || { ls "$work/out"; fail "no $(basename "$zip")"; }

listing=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
expected=$(
  {
    printf '%s\n' LICENSE.txt README.txt TOVRIN.BBS tovrin.exe tovrin.html
    for example in "$source_dir"/contrib/*.xml "$source_dir"/contrib/*.cmd; do
      if [ -e "$example" ]; then basename "$example"; fi
    done
  } | sed 's|^|tovrin-1.00-win64/|' | LC_ALL=C sort)
[ "$listing" = "$expected" ] || { echo "zip holds:"; echo "$listing"; echo "expected:"; echo "$expected"; exit 1; }

unzip -q "$zip" -d "$work/unpacked"
dir="$work/unpacked/tovrin-1.00-win64"
# Windows text: every line ends in CR LF.
for text in "$dir"/*.txt "$dir"/TOVRIN.BBS "$dir"/*.cmd; do
  [ -e "$text" ] || continue
  lines=$(wc -l <"$text")
  crlf=$(grep -c $'\r$' "$text" || true)
  [ "$lines" -gt 0 ] && [ "$crlf" -eq "$lines" ] || fail "$(basename "$text"): $crlf of $lines lines end in CR LF"
done
licence=$(tr -d '\r' <"$dir/LICENSE.txt")
for part in "MIT License" "the Tovrin authors" "mingw-w64" "winpthreads" "Lockless Inc." \
            "Lucent Technologies" "libstdc++" "libgcc" "GCC Runtime Library Exception"; do
  grep -qF -- "$part" <<<"$licence" || fail "LICENSE.txt does not name $part"
done
head -c 15 "$dir/tovrin.html" | grep -q '<!DOCTYPE html>' || fail "tovrin.html is not HTML"
grep -q 'TOVRIN_DRIVE_' "$dir/tovrin.html" || fail "tovrin.html is not the manual"
grep -q 'TOVRIN_DRIVE_' "$dir/README.txt" || fail "README.txt does not name the drive settings"
grep -q 'schtasks' "$dir/README.txt" || fail "README.txt has no Task Scheduler example"

if [ -z "${WINEPREFIX:-}" ]; then
  own_prefix="$work/wine"
  export WINEPREFIX=$own_prefix
  "${emulator[@]}" wineboot >/dev/null 2>&1 </dev/null || "${emulator[@]}" wineboot >/dev/null 2>&1 </dev/null || true
fi
export WINEDEBUG=-all
exe="$dir/tovrin.exe"

version=$("${emulator[@]}" "$exe" --version </dev/null | tr -d '\r')
[ "$(sed -n 1p <<<"$version")" = "Tovrin 1.00" ] || fail "tovrin.exe --version: '$version'"
grep -q 'NO WARRANTY' <<<"$version" || fail "tovrin.exe --version has no warranty line: '$version'"
help=$("${emulator[@]}" "$exe" --help </dev/null | tr -d '\r')
grep -q 'tovrin.html' <<<"$help" || fail "tovrin.exe --help does not point to tovrin.html"
! grep -q 'man tovrin' <<<"$help" || fail "tovrin.exe --help points to man"
"$source_dir/tests/packaging/help_settings_test.sh" "$source_dir" windows "${emulator[@]}" "$exe"

# One small purge from the unpacked folder: drive M is the folder of the list.
run="$work/run"
mkdir -p "$run/area"
printf 'M:\\AREA\r\n' >"$run/TOVRIN.BBS"
touch "$run/area/1.MSG" "$run/area/2.msg" "$run/area/KEEP.TXT"
drive="Z:$(tr / '\\' <<<"$run")"
output=$(cd "$run" && TOVRIN_DRIVE_M="$drive" TOVRIN_SPEAKER=none "${emulator[@]}" "$exe" </dev/null | tr -d '\r')
grep -qF 'Kropping *.MSG files in M:\AREA' <<<"$output" || fail "no purge reported: $output"
left=$(cd "$run" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
[ "$left" = "./TOVRIN.BBS ./area/KEEP.TXT " ] || fail "left after the run: $left"
echo "$(basename "$zip"): $(wc -l <<<"$listing") files; --version: $(sed -n 1p <<<"$version"); one area emptied"
