#!/usr/bin/env bash
# The same sources give the same Debian package, byte for byte, wherever they are built: two
# copies of the sources in two different folders, one built in a folder inside its copy and
# the other beside it, under different umasks, time zones and locales, make packages with the
# same sha256. Both are release builds, as a package is made, whatever the build that runs this
# test. Usage: deb_reproducible_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
for tool in dpkg-deb dpkg-shlibdeps sha256sum tar; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed (the package check needs Debian's dpkg-dev)"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/tovrin-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT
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

# package NAME SOURCE BUILD UMASK TZ LOCALE: builds and packages, and prints the package's path.
package() {
  local log="$work/$1.log"
  (
    umask "$4"
    export TZ=$5 LC_ALL=$6
    cmake -S "$2" -B "$3" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRIN_TESTS=OFF \
      "-DTOVRIN_DEB_MAINTAINER=Tovrin Tester <tester@example.org>"
    cmake --build "$3" --target tovrin -j "$(nproc)"
    cd "$3" && cpack -G DEB -B "$3/out"
  ) >"$log" 2>&1 || { cat "$log"; fail "the $1 build failed"; }
  ls "$3"/out/tovrin_*.deb
}

copy_sources "$work/one/tovrin"
copy_sources "$work/two/elsewhere/tovrin-copy"
first=$(package first "$work/one/tovrin" "$work/one/tovrin/build" 022 UTC C.UTF-8)
second=$(package second "$work/two/elsewhere/tovrin-copy" "$work/two/b" 002 Pacific/Kiritimati C)

sums=$(sha256sum "$first" "$second")
echo "$sums"
if [ "$(sha256sum <"$first")" != "$(sha256sum <"$second")" ]; then
  for deb in "$first" "$second"; do
    mkdir -p "$deb.x" && dpkg-deb -R "$deb" "$deb.x"
  done
  diff -r "$first.x" "$second.x" || true
  dpkg-deb -c "$first" >"$work/one.list"; dpkg-deb -c "$second" >"$work/two.list"
  diff "$work/one.list" "$work/two.list" || true
  ar tv "$first"; ar tv "$second"
  fail "the two packages differ"
fi
echo "the same package from two folders: $(basename "$first")"
