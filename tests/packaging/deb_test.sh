#!/usr/bin/env bash
# cpack -G DEB makes tovrin_<version>_<architecture>.deb: its control fields, its contents, the
# manual page compressed as Debian wants it, and the unpacked program's --version. The package
# is only unpacked into a temporary folder, never installed. Usage: deb_test.sh BUILD_DIR
set -euo pipefail
build_dir=$(cd "$1" && pwd)
for tool in dpkg-deb dpkg-shlibdeps file gzip; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed (the package check needs Debian's dpkg-dev and file)"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/tovrin-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "$@"; exit 1; }

(cd "$build_dir" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
deb="$work/out/tovrin_1.00_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$work/out"; fail "no $(basename "$deb")"; }

info=$(dpkg-deb --info "$deb")
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = tovrin ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.00 ] || fail "Version: $(field Version)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
grep -q 'libc6 (>=' <<<"$depends" || fail "Depends without libc6: $depends"
if grep -q 'libasound\.so' "$build_dir/tovrin"; then
  grep -q 'libasound2 (>=' <<<"$depends" || fail "built with the sound card, Depends without libasound2: $depends"
else
  ! grep -q libasound2 <<<"$depends" || fail "built without the sound card, Depends on libasound2: $depends"
fi
description=$(field Description)
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "Description too short: $description"
grep -q 'TOVRIN.BBS' <<<"$description" || fail "Description does not say what it reads: $description"

contents=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort)
expected="./usr/bin/tovrin
./usr/share/doc/tovrin/README.md
./usr/share/doc/tovrin/examples/TOVRIN.BBS
./usr/share/doc/tovrin/examples/tovrin.service
./usr/share/doc/tovrin/examples/tovrin.timer
./usr/share/man/man1/tovrin.1.gz"
[ "$contents" = "$expected" ] || { echo "contents:"; echo "$contents"; echo "expected:"; echo "$expected"; exit 1; }
dpkg-deb --contents "$deb" | awk '{ print $2 }' | grep -vqx 'root/root' && fail "a file not owned by root"

dpkg-deb -x "$deb" "$work/root"
page="$work/root/usr/share/man/man1/tovrin.1.gz"
gzip -t "$page" || fail "the manual page is not a sound gzip file"
# gzip -n: no file name (flags byte 0) and no time stamp (bytes 4 to 7 zero).
header=$(od -An -tx1 -j3 -N5 "$page" | tr -d ' \n')
[ "$header" = 0000000000 ] || fail "the manual page's gzip header holds a name or a time: $header"
zcat "$page" | cmp -s - "$(dirname "$0")/../../doc/tovrin.1" || fail "the packaged manual page differs from doc/tovrin.1"

grep -qx 'ExecStart=/usr/bin/tovrin' "$work/root/usr/share/doc/tovrin/examples/tovrin.service" ||
  fail "the packaged tovrin.service does not start /usr/bin/tovrin: $(grep ExecStart "$work/root/usr/share/doc/tovrin/examples/tovrin.service")"

version=$("$work/root/usr/bin/tovrin" --version)
[ "$version" = "Tovrin 1.00" ] || fail "unpacked tovrin --version: '$version'"
echo "$(basename "$deb"): Depends: $depends; --version: $version"
