#!/usr/bin/env bash
# A distribution's build takes the distribution's compile flags and no others: in the build log,
# every compile command of the program's sources carries each of FLAGS exactly once, and none of
# the flags the project's own release build adds (cmake/hardening.cmake) unless FLAGS has it.
# Usage: distribution_flags_test.sh BUILD_LOG FLAGS
set -euo pipefail
log=$1
read -ra flags <<<"$2"
fail() { echo "$@"; exit 1; }
compiles=$(grep -E '^(/usr/bin/)?(c\+\+|g\+\+)[^ ]* .* -c [^ ]*/src/[^ ]*\.cpp$' "$log" || true)
[ -n "$compiles" ] || fail "no compile command of the program's sources in $log (a verbose build is needed)"
own=(-fstack-clash-protection -fcf-protection=full -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
while IFS= read -r line; do
  read -ra words <<<"$line"
  for flag in "${flags[@]}"; do
    count=0
    for word in "${words[@]}"; do [ "$word" = "$flag" ] && count=$((count + 1)); done
    [ "$count" -eq 1 ] || fail "$flag appears $count times in: $line"
  done
  for flag in "${own[@]}"; do
    [[ " ${flags[*]} " == *" $flag "* ]] && continue
    [[ " $line " != *" $flag "* ]] || fail "the project's own $flag is in a distribution's build: $line"
  done
done <<<"$compiles"
echo "$(wc -l <<<"$compiles") compile commands carry the distribution's flags once each: ${flags[*]}"
