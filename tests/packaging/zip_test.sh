#!/usr/bin/env bash
# cpack in the Windows build makes tovrin-<version>-win64.zip: exactly the program, its licence
# with the runtime's notices, the README, the manual as HTML, the example list and the Task
# Scheduler's nightly task, every text in CR LF and no Unix file. README.txt is the README's
# Windows section and names every option and setting of tovrin.exe --help. Unpacked into a
# temporary folder, under Wine, its tovrin.exe answers --version and --help and empties a small
# area, and what README.txt says holds: the exit status with and without TOVRIN_EXIT_STATUS,
# the preview, the refused options, and the nightly tovrin-nightly.cmd; its schtasks lines and
# the task's XML (which Wine cannot run for real) are read and checked.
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
    printf '%s\n' LICENSE.txt README.txt TOVRIN.BBS tovrin.exe tovrin.html tovrin-nightly.cmd \
      tovrin-nightly.xml
  } | sed 's|^|tovrin-1.00-win64/|' | LC_ALL=C sort)
[ "$listing" = "$expected" ] || { echo "zip holds:"; echo "$listing"; echo "expected:"; echo "$expected"; exit 1; }

unzip -q "$zip" -d "$work/unpacked"
dir="$work/unpacked/tovrin-1.00-win64"
# Windows text: every line ends in CR LF.
for text in "$dir"/*.txt "$dir"/TOVRIN.BBS "$dir"/*.cmd "$dir"/*.html; do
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
readme=$(tr -d '\r' <"$dir/README.txt")
# The README's Windows section, word for word but for the Markdown marks.
section=$(sed -n '/^<!-- windows -->$/,/^<!-- \/windows -->$/p' "$source_dir/README.md" | sed '1,2d;$d' | tr -d '`' | sed 's/\*\*//g')
[ -n "$section" ] || fail "README.md has no Windows section"
grep -qxF "Tovrin 1.00 for Windows" <<<"$readme" || fail "README.txt has no title"
grep -qF -- "$section" <<<"$readme" || { diff <(echo "$section") <(echo "$readme") || true; fail "README.txt is not the README's Windows section"; }
! grep -qiE 'always 0|Any other command line starts a real run|nightly\.cmd' <<<"$(grep -v 'tovrin-nightly\.cmd' <<<"$readme")" \
  || fail "README.txt keeps a claim that is not true"
# The nightly task: the shipped script, created for the account that owns the areas.
schtasks_lines=$(grep 'schtasks /Create' <<<"$readme")
[ "$(wc -l <<<"$schtasks_lines")" -eq 2 ] || fail "README.txt does not give both schtasks /Create lines: $schtasks_lines"
while IFS= read -r line; do
  grep -qE '/RU [^ /]+' <<<"$line" || fail "a schtasks line sets no account (/RU): $line"
  grep -qE '/TR "[^"]*\\tovrin-nightly\.cmd"|/XML tovrin-nightly\.xml' <<<"$line" \
    || fail "a schtasks line does not start the shipped task: $line"
done <<<"$schtasks_lines"
grep -q '/RP \*' <<<"$schtasks_lines" || fail "the schtasks lines do not ask for the account's password"
if command -v xmllint >/dev/null; then
  xml=$(xmllint --encode UTF-8 "$dir/tovrin-nightly.xml") || fail "tovrin-nightly.xml is not well-formed"
  task() { xmllint --xpath "string(/*[local-name()='Task']/$1)" - <<<"$xml"; }
  path() { sed 's|\([A-Za-z]*\)|*[local-name()="\1"]|g' <<<"$1"; }
  [ "$(xmllint --xpath "namespace-uri(/*)" - <<<"$xml")" = "http://schemas.microsoft.com/windows/2004/02/mit/task" ] \
    || fail "tovrin-nightly.xml is not a Task Scheduler task"
  for check in "Actions/Exec/Command|C:\\BBS\\tovrin-nightly.cmd" "Principals/Principal/LogonType|Password" \
               "Principals/Principal/UserId|BBS" "Settings/ExecutionTimeLimit|PT2H" \
               "Settings/MultipleInstancesPolicy|IgnoreNew" "Triggers/CalendarTrigger/ScheduleByDay/DaysInterval|1"; do
    element=${check%%|*} want=${check#*|}
    got=$(task "$(path "$element")")
    [ "$got" = "$want" ] || fail "tovrin-nightly.xml: $element is '$got', not '$want'"
  done
else
  echo "xmllint is not installed (Debian's libxml2-utils): the task's XML is not read"
fi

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
# Every option and setting the usage text lists is in README.txt.
options=$(grep -oE '(^|[ ,(])(--?[a-z][a-z-]*|/\?|-\?)' <<<"$help" | sed 's/^[ ,(]//' | sort -u)
settings=$(grep -oE '^  [A-Z][A-Z_]*(<letter>)?' <<<"$help" | sed 's/^  //' | sort -u)
for word in S $options $settings auto wave beep none; do
  grep -qF -- "$word" <<<"$readme" || fail "README.txt does not name $word, which tovrin.exe --help lists"
done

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
# What README.txt says of the command line and the exit status, on a list with a missing folder.
claims="$work/claims"
mkdir -p "$claims/area"
printf 'M:\\AREA\r\nM:\\GONE\r\n' >"$claims/TOVRIN.BBS"
touch "$claims/area/1.MSG"
drive="Z:$(tr / '\\' <<<"$claims")"
in_claims() { (cd "$claims" && TOVRIN_DRIVE_M="$drive" TOVRIN_SPEAKER=none "${emulator[@]}" "$exe" "$@" </dev/null 2>&1 | tr -d '\r'); }
status_of() { local status=0; (cd "$claims" && env TOVRIN_DRIVE_M="$drive" TOVRIN_SPEAKER=none "$@" </dev/null >/dev/null 2>&1) || status=$?; echo "$status"; }
[ "$(status_of "${emulator[@]}" "$exe" -n)" = 1 ] || fail "the preview of a list with a report does not exit with 1"
grep -qF "1.MSG: would be deleted" <<<"$(in_claims -n)" || fail "the preview does not name the file it would delete"
[ -e "$claims/area/1.MSG" ] || fail "the preview deleted a file"
[ "$(status_of "${emulator[@]}" "$exe" --frobnicate)" = 2 ] || fail "--frobnicate is not refused with 2"
grep -qF "tovrin: unrecognized option" <<<"$(in_claims --frobnicate)" || fail "--frobnicate is not refused as README.txt says"
[ -e "$claims/area/1.MSG" ] || fail "a refused command line deleted a file"
[ "$(status_of "${emulator[@]}" "$exe")" = 0 ] || fail "a run with a report does not exit with 0 without TOVRIN_EXIT_STATUS"
[ ! -e "$claims/area/1.MSG" ] || fail "the run deleted nothing"
touch "$claims/area/1.MSG"
[ "$(status_of TOVRIN_EXIT_STATUS=1 "${emulator[@]}" "$exe")" = 1 ] || fail "a run with a report does not exit with 1 with TOVRIN_EXIT_STATUS=1"

# The shipped tovrin-nightly.cmd, its four lines set to the test's folders: it appends a dated
# run to the log and exits with the program's status.
nightly="$work/nightly"
mkdir -p "$nightly/bbs" "$nightly/d/AREA"
printf 'D:\\AREA\r\nD:\\GONE\r\n' >"$nightly/bbs/TOVRIN.BBS"
touch "$nightly/d/AREA/1.MSG"
windows_path() { printf 'Z:%s' "$(tr / '\\' <<<"$1")"; }
sed -e "s|^set \"LIST_FOLDER=.*\"\r\$|set \"LIST_FOLDER=$(windows_path "$nightly/bbs" | sed 's/\\/\\\\/g')\"\r|" \
    -e "s|^set \"PROGRAM=.*\"\r\$|set \"PROGRAM=$(windows_path "$exe" | sed 's/\\/\\\\/g')\"\r|" \
    -e "s|^set \"LOG=.*\"\r\$|set \"LOG=$(windows_path "$nightly/tovrin.log" | sed 's/\\/\\\\/g')\"\r|" \
    -e "s|^set \"TOVRIN_DRIVE_D=.*\"\r\$|set \"TOVRIN_DRIVE_D=$(windows_path "$nightly/d" | sed 's/\\/\\\\/g')\"\r|" \
    "$dir/tovrin-nightly.cmd" >"$nightly/tovrin-nightly.cmd"
[ "$(grep -c 'Z:' "$nightly/tovrin-nightly.cmd")" -eq 4 ] || fail "tovrin-nightly.cmd does not have the four lines README.txt names"
status=0
(cd "$nightly" && "${emulator[@]}" cmd /c "$(windows_path "$nightly/tovrin-nightly.cmd")" </dev/null >/dev/null 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "tovrin-nightly.cmd exited with $status, not the program's 1 for a report"
log=$(tr -d '\r' <"$nightly/tovrin.log")
grep -q '^==== ' <<<"$log" || fail "tovrin-nightly.cmd wrote no dated line: $log"
grep -qF "D:\GONE doesn't appear to be a valid directory." <<<"$log" || fail "the log lacks the report: $log"
[ ! -e "$nightly/d/AREA/1.MSG" ] || fail "tovrin-nightly.cmd's run deleted nothing"
echo "$(basename "$zip"): $(wc -l <<<"$listing") files; --version: $(sed -n 1p <<<"$version"); one area emptied; README.txt's claims hold"
