#!/usr/bin/env bash
# The package target (cpack) makes tovrin_<version>-<revision>_<architecture>.deb: its control
# fields, its contents, the documentation compressed as Debian wants it (gzip -9n), the
# machine-readable copyright file, the changelogs made from NEWS, and the unpacked program's
# --version. Without a maintainer no package is made. The package is only unpacked into a
# temporary folder, never installed. Usage: deb_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
for tool in dpkg-deb dpkg-shlibdeps dpkg-parsechangelog file gzip; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed (the package check needs Debian's dpkg-dev and file)"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/tovrin-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "$@"; exit 1; }
maintainer="Tovrin Tester <tester@example.org>"

# No maintainer, no package, and the message names the setting to give.
if (cd "$build_dir" && cpack -G DEB -B "$work/none" -D CPACK_TOVRIN_DEB_MAINTAINER=) >"$work/none.log" 2>&1; then
  fail "cpack made a package without a maintainer"
fi
grep -q 'TOVRIN_DEB_MAINTAINER' "$work/none.log" || { cat "$work/none.log"; fail "cpack did not name TOVRIN_DEB_MAINTAINER"; }
! ls "$work"/none/*.deb >/dev/null 2>&1 || fail "a package was left without a maintainer"

(cd "$build_dir" && cpack -G DEB -B "$work/out" -D "CPACK_TOVRIN_DEB_MAINTAINER=$maintainer") >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack failed"; }
deb="$work/out/tovrin_1.00-1_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$work/out"; fail "no $(basename "$deb")"; }

info=$(dpkg-deb --info "$deb")
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = tovrin ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.00-1 ] || fail "Version: $(field Version)"
[ "$(field Maintainer)" = "$maintainer" ] || fail "Maintainer: $(field Maintainer)"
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

contents=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $NF }' | LC_ALL=C sort)
expected="./usr/bin/tovrin
./usr/share/doc/tovrin/README.md.gz
./usr/share/doc/tovrin/changelog.Debian.gz
./usr/share/doc/tovrin/changelog.gz
./usr/share/doc/tovrin/copyright
./usr/share/doc/tovrin/examples/TOVRIN.BBS
./usr/share/doc/tovrin/examples/tovrin-night.conf
./usr/share/doc/tovrin/examples/tovrin-preview.service
./usr/share/doc/tovrin/examples/tovrin.service
./usr/share/doc/tovrin/examples/tovrin.timer
./usr/share/lintian/overrides/tovrin
./usr/share/man/man1/tovrin.1.gz"
[ "$contents" = "$expected" ] || { echo "contents:"; echo "$contents"; echo "expected:"; echo "$expected"; exit 1; }
dpkg-deb --contents "$deb" | awk '{ print $2 }' | grep -vqx 'root/root' && fail "a file not owned by root"
dpkg-deb --contents "$deb" | awk '$1 !~ /^(-rw-r--r--|-rwxr-xr-x|drwxr-xr-x)$/' | grep -q . \
  && { dpkg-deb --contents "$deb"; fail "a file or folder with a mode other than 644 or 755"; }

dpkg-deb -x "$deb" "$work/root"
doc="$work/root/usr/share/doc/tovrin"
for compressed in "$work/root/usr/share/man/man1/tovrin.1.gz" "$doc/README.md.gz" "$doc/changelog.gz" "$doc/changelog.Debian.gz"; do
  gzip -t "$compressed" || fail "$compressed is not a sound gzip file"
  # gzip -9n: best compression (flags byte 2), no file name (flags byte 0) and no time stamp
  # (bytes 4 to 7 zero).
  header=$(od -An -tx1 -j3 -N6 "$compressed" | tr -d ' \n')
  [ "$header" = 000000000002 ] || fail "$(basename "$compressed")'s gzip header holds a name, a time or a lower level: $header"
done
zcat "$work/root/usr/share/man/man1/tovrin.1.gz" | cmp -s - "$source_dir/doc/tovrin.1" || fail "the packaged manual page differs from doc/tovrin.1"
zcat "$doc/README.md.gz" | cmp -s - "$source_dir/README.md" || fail "the packaged README differs from README.md"
zcat "$doc/changelog.gz" | cmp -s - "$source_dir/NEWS" || fail "the packaged changelog.gz differs from NEWS"

# The copyright file, in Debian's machine-readable format, with the licence whole.
copyright="$doc/copyright"
[ "$(sed -n 1p "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] \
  || fail "copyright is not machine-readable: $(sed -n 1p "$copyright")"
grep -qx 'Files: \*' "$copyright" && grep -qx 'Copyright: 2026 the Tovrin authors' "$copyright" \
  && grep -qx 'License: Expat' "$copyright" || { cat "$copyright"; fail "copyright lacks its Files, Copyright or License field"; }
licence_body=$(sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed -e 's/^ //' -e 's/^\.$//')
expected_body=$(tail -n +5 "$source_dir/LICENSE")
[ "$licence_body" = "$expected_body" ] || { diff <(echo "$licence_body") <(echo "$expected_body"); fail "copyright does not hold the licence"; }

# changelog.Debian: one entry a NEWS release, in the package's version, signed by its maintainer.
zcat "$doc/changelog.Debian.gz" >"$work/changelog"
parsed=$(dpkg-parsechangelog -l "$work/changelog" 2>&1) || { echo "$parsed"; fail "changelog.Debian does not parse"; }
grep -qx 'Version: 1.00-1' <<<"$parsed" || fail "changelog.Debian's version: $parsed"
grep -qx "Maintainer: $maintainer" <<<"$parsed" || fail "changelog.Debian's maintainer: $parsed"
entries=$(grep -c '^tovrin (' "$work/changelog")
releases=$(grep -cE '^Tovrin [0-9.]+ \([0-9-]+\)$' "$source_dir/NEWS")
[ "$entries" -eq "$releases" ] || fail "changelog.Debian has $entries entries for $releases releases in NEWS"

grep -qx 'ExecStart=/usr/bin/tovrin' "$work/root/usr/share/doc/tovrin/examples/tovrin.service" ||
  fail "the packaged tovrin.service does not start /usr/bin/tovrin: $(grep ExecStart "$work/root/usr/share/doc/tovrin/examples/tovrin.service")"

version=$("$work/root/usr/bin/tovrin" --version | sed -n 1p)
[ "$version" = "Tovrin 1.00" ] || fail "unpacked tovrin --version: '$version'"
echo "$(basename "$deb"): Depends: $depends; --version: $version"
