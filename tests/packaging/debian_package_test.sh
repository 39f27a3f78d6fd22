#!/usr/bin/env bash
# The binary package that dpkg-buildpackage makes from debian/: its control fields, its files
# (the program, the manual page, the README for an installed system, the changelogs, the
# machine-readable copyright file, the example list, the units in the system's unit folder),
# maintainer scripts that never enable or start a unit on a first install, and the unpacked
# program's --version. The package is only unpacked into a temporary folder, never installed.
# Usage: debian_package_test.sh DEB SOURCE_DIR
set -euo pipefail
deb=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source_dir=$(cd "$2" && pwd)
for tool in dpkg-deb dpkg-parsechangelog gzip; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed (Debian's dpkg-dev)"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/tovrin-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "$@"; exit 1; }

field() { dpkg-deb --field "$deb" "$1"; }
maintainer=$(sed -n 's/^Maintainer: //p' "$source_dir/debian/control")
[ "$(field Package)" = tovrin ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)" ] || fail "Version: $(field Version)"
[ "$(field Maintainer)" = "$maintainer" ] || fail "Maintainer: $(field Maintainer)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
depends=$(field Depends)
grep -q 'libc6 (>=' <<<"$depends" || fail "Depends without libc6: $depends"
grep -q 'libasound2 (>=' <<<"$depends" || fail "Depends without libasound2 (the sound card is a build dependency): $depends"
grep -q 'TOVRIN.BBS' <<<"$(field Description)" || fail "Description does not say what it reads"

contents=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $NF }' | LC_ALL=C sort)
units=$(sed -n 's|^\./\(.*\)/tovrin\.service$|\1|p' <<<"$contents")
case $units in
  lib/systemd/system | usr/lib/systemd/system) ;;
  *) fail "the service is not in the system's unit folder: $contents" ;;
esac
expected="./$units/tovrin-preview.service
./$units/tovrin.service
./$units/tovrin.timer
./usr/bin/tovrin
./usr/share/doc/tovrin/README.md.gz
./usr/share/doc/tovrin/changelog.Debian.gz
./usr/share/doc/tovrin/changelog.gz
./usr/share/doc/tovrin/copyright
./usr/share/doc/tovrin/examples/TOVRIN.BBS
./usr/share/doc/tovrin/examples/tovrin-night.conf
./usr/share/lintian/overrides/tovrin
./usr/share/man/man1/tovrin.1.gz"
[ "$contents" = "$expected" ] || { echo "contents:"; echo "$contents"; echo "expected:"; echo "$expected"; exit 1; }
dpkg-deb --contents "$deb" | awk '{ print $2 }' | grep -vqx 'root/root' && fail "a file not owned by root"

# Installing never enables or starts a unit: the timer is enabled again only where the sysop
# had enabled it before, and nothing is started, also on an upgrade.
dpkg-deb -e "$deb" "$work/control"
for script in "$work"/control/p*; do
  [ -e "$script" ] || continue
  if grep -nE 'deb-systemd-invoke (start|restart|try-restart)|systemctl .*(start|restart)' "$script"; then
    fail "$(basename "$script") starts a unit"
  fi
done
if [ -e "$work/control/postinst" ]; then
  enable=$(grep -n "deb-systemd-helper enable" "$work/control/postinst" | cut -d: -f1 || true)
  for line in $enable; do
    sed -n "$((line > 3 ? line - 3 : 1)),$((line - 1))p" "$work/control/postinst" | grep -q 'if deb-systemd-helper --quiet was-enabled' \
      || fail "postinst enables a unit that was not enabled before (line $line)"
  done
fi

dpkg-deb -x "$deb" "$work/root"
doc="$work/root/usr/share/doc/tovrin"
zcat "$doc/changelog.gz" | cmp -s - "$source_dir/NEWS" || fail "changelog.gz is not NEWS"
zcat "$doc/README.md.gz" >"$work/README.md"
grep -q 'TOVRIN_DRIVE_' "$work/README.md" || fail "README.md.gz is not the README"
if grep -nE '(^|[^a-z])(build|scripts|contrib|debian)/|DEVELOPING|<!--' "$work/README.md"; then
  fail "the packaged README names the source tree"
fi
zcat "$work/root/usr/share/man/man1/tovrin.1.gz" >"$work/tovrin.1"
release=$(sed -n 's/^Tovrin [0-9.]* (\([0-9-]*\))$/\1/p' "$source_dir/NEWS" | head -n 1)
grep -q "^\.TH TOVRIN 1 $release " "$work/tovrin.1" || fail "the manual page is not dated $release: $(grep '^\.TH' "$work/tovrin.1")"
grep -qF "for this build, $(sed 's/-/\\-/g' <<<"$maintainer")." "$work/tovrin.1" || fail "the manual page does not name the maintainer $maintainer"
[ "$(sed -n 1p "$doc/copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] \
  || fail "copyright is not machine-readable"
cmp -s "$doc/copyright" "$source_dir/debian/copyright" || fail "copyright is not debian/copyright"
grep -qx 'ExecStart=/usr/bin/tovrin' "$work/root/$units/tovrin.service" || fail "the service does not start /usr/bin/tovrin"

version=$("$work/root/usr/bin/tovrin" --version | sed -n 1p)
[ "$version" = "Tovrin 1.00" ] || fail "unpacked tovrin --version: '$version'"
echo "$(basename "$deb"): units in /$units, Depends: $depends; --version: $version"
