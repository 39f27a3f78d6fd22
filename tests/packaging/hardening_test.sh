#!/usr/bin/env bash
# The release build's hardening: every compile command of the program carries the stack clash
# protection and, on x86, full control-flow protection, each once; and the program's global
# functions begin with the endbr64 landing pad that indirect calls land on.
# Usage: hardening_test.sh BUILD_DIR PROGRAM HARDENED(0|1) PROCESSOR
set -euo pipefail
build_dir=$1
program=$2
hardened=$3
processor=$4
fail() { echo "$@"; exit 1; }
[ "$hardened" = 1 ] || { echo "SKIPPED: this build has no hardening (a Debug, sanitizer or distribution build)"; exit 77; }
commands="$build_dir/compile_commands.json"
[ -f "$commands" ] || fail "no $commands"

flags=(-fstack-clash-protection)
x86=0
case $processor in x86_64 | AMD64 | amd64 | i?86 | x86) x86=1; flags+=(-fcf-protection=full) ;; esac
# One compile command a line: "command": "..." in CMake's compile_commands.json.
compiles=$(grep '"command":' "$commands" | grep '/src/')
[ -n "$compiles" ] || fail "no compile command of the program's sources"
while IFS= read -r line; do
  for flag in "${flags[@]}"; do
    count=$(grep -o -- "$flag" <<<"$line" | wc -l)
    [ "$count" -eq 1 ] || fail "$flag appears $count times in: $line"
  done
done <<<"$compiles"
echo "$(wc -l <<<"$compiles") compile commands carry ${flags[*]} once each"

[ "$x86" = 1 ] || exit 0
for tool in nm objdump; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed (binutils)"; exit 77; }
done
# The program's own global functions (namespace tovrin, and main), which any code may call
# through a pointer: the first instruction of each. (GCC leaves the landing pad out of a local
# function whose address is never taken, since no indirect branch can reach it.)
functions=$(nm --defined-only "$program" | awk '$2 == "T" && ($3 ~ /^_ZN6tovrin/ || $3 == "main") { print $3 }' | sort -u)
[ "$(wc -l <<<"$functions")" -ge 20 ] || fail "too few of the program's functions found: $functions"
objdump -d --no-show-raw-insn "$program" | awk '
  /^[0-9a-f]+ <[^>]+>:$/ { name = substr($2, 2, length($2) - 3); getline; print name, $2 }' >"$build_dir/hardening-entries.txt"
missing=$(awk 'NR == FNR { want[$1] = 1; next } ($1 in want) && $2 != "endbr64" { print $1 }' \
  <(echo "$functions") "$build_dir/hardening-entries.txt")
rm -f "$build_dir/hardening-entries.txt"
[ -z "$missing" ] || fail "functions that do not begin with endbr64: $missing"
echo "$(wc -l <<<"$functions") functions of the program begin with endbr64"
