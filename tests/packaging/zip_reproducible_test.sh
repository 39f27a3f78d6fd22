#!/usr/bin/env bash
# The same sources give the same Windows zip, byte for byte, wherever and however it is built:
# two copies of the sources in two different folders, one built in a folder inside its copy and
# the other beside it, under different time zones, umasks and locales, make zips with the same
# sha256. Usage: zip_reproducible_test.sh SOURCE_DIR TOOLCHAIN_FILE
set -euo pipefail
source_dir=$(cd "$1" && pwd)
toolchain=$2
for tool in sha256sum tar unzip zip; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed (zip writes the zip the same every time)"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/tovrin-zip-reproducible.XXXXXX")
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
fail() { echo "$@"; exit 1; }

# The sources as a fresh clone has them, without build folders.
copy_sources() {
  mkdir -p "$1"
  if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source_dir" && git ls-files -co --exclude-standard |
      while IFS= read -r file; do [ -e "$file" ] && printf '%s\n' "$file"; done |
      tar --verbatim-files-from -T - -cf -) | tar -xf - -C "$1"
  else
    (cd "$source_dir" && tar --exclude='./build*' -cf - .) | tar -xf - -C "$1"
  fi
}

# package NAME SOURCE BUILD UMASK TZ LOCALE: builds and packages, and prints the zip's path.
# Both take the time of the same commit: the copies have no git history of their own.
epoch=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || true)
package() {
  local log="$work/$1.log"
  (
    umask "$4"
    export TZ=$5 LC_ALL=$6 ${epoch:+SOURCE_DATE_EPOCH=$epoch}
    cmake -S "$2" -B "$3" "-DCMAKE_TOOLCHAIN_FILE=$toolchain" -DTOVRIN_TESTS=OFF
    cmake --build "$3" -j "$(nproc)"
    cd "$3" && cpack -B "$3/out"
  ) >"$log" 2>&1 || { cat "$log"; fail "the $1 build failed"; }
  ls "$3"/out/tovrin-*-win64.zip
}

copy_sources "$work/one/tovrin"
copy_sources "$work/two/elsewhere/tovrin-copy"
first=$(package first "$work/one/tovrin" "$work/one/tovrin/build" 022 UTC C.UTF-8)
second=$(package second "$work/two/elsewhere/tovrin-copy" "$work/two/b" 077 Asia/Kolkata C)

sha256sum "$first" "$second"
if [ "$(sha256sum <"$first")" != "$(sha256sum <"$second")" ]; then
  unzip -Z -l "$first" >"$work/one.list"; unzip -Z -l "$second" >"$work/two.list"
  diff "$work/one.list" "$work/two.list" || true
  for zip in "$first" "$second"; do mkdir -p "$zip.x" && unzip -q "$zip" -d "$zip.x"; done
  diff -r "$first.x" "$second.x" || true
  fail "the two zips differ"
fi
echo "the same zip from two folders and two time zones: $(basename "$first")"
