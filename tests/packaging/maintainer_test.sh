#!/usr/bin/env bash
# A package's build refuses the placeholder maintainer of the packaging files at configure time,
# and says which setting to give; a real maintainer is named by the manual page for bugs.
# scripts/set-maintainer.sh names one in debian/control and debian/changelog; the RPM takes rpm's
# packager.
# Usage: maintainer_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tovrin-maintainer.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "$@"; exit 1; }
maintainer_for_rpm="Rita Packager <rita@example.net>"

# The packaging files carry the placeholder, and each build passes it to the configure step.
grep -qx 'Maintainer: Your Name <you@example.org>' "$source_dir/debian/control" || fail "debian/control does not name the placeholder"
grep -q 'TOVRIN_PACKAGE_MAINTAINER=$(maintainer)' "$source_dir/debian/rules" || fail "debian/rules does not pass the maintainer"
grep -q 'TOVRIN_PACKAGE_MAINTAINER=%{tovrin_maintainer}' "$source_dir/tovrin.spec" || fail "tovrin.spec does not pass the maintainer"
if command -v rpmspec >/dev/null; then
  for define in "" "packager $maintainer_for_rpm"; do
    got=$(rpmspec ${define:+--define "$define"} -P "$source_dir/tovrin.spec" 2>/dev/null |
          sed -n 's/.*-DTOVRIN_PACKAGE_MAINTAINER=\([^"]*\)".*/\1/p' | head -n 1)
    want=${define#packager }; want=${want:-Your Name <you@example.org>}
    [ "$got" = "$want" ] || fail "tovrin.spec's maintainer with '${define}': '$got', not '$want'"
  done
fi

for placeholder in "Your Name <you@example.org>" "Someone <you@example.org>"; do
  if cmake -S "$source_dir" -B "$work/refused" -DTOVRIN_TESTS=OFF "-DTOVRIN_PACKAGE_MAINTAINER=$placeholder" >"$work/refused.log" 2>&1; then
    fail "configured with the placeholder maintainer $placeholder"
  fi
  grep -q 'TOVRIN_PACKAGE_MAINTAINER' "$work/refused.log" && grep -q 'set-maintainer.sh' "$work/refused.log" \
    || { cat "$work/refused.log"; fail "the refusal does not say which setting to give"; }
  rm -rf "$work/refused"
done

maintainer="Jane Sysop <jane@example.net>"
cmake -S "$source_dir" -B "$work/named" -DTOVRIN_TESTS=OFF "-DTOVRIN_PACKAGE_MAINTAINER=$maintainer" >"$work/named.log" 2>&1 \
  || { cat "$work/named.log"; fail "a real maintainer was refused"; }
cmake --build "$work/named" --target tovrin_manual_page >>"$work/named.log" 2>&1 || { cat "$work/named.log"; fail "no manual page"; }
if command -v groff >/dev/null; then
  bugs=$(groff -man -Tutf8 -P-c -P-b -P-u "$work/named/doc/tovrin.1" 2>/dev/null | sed -n '/^REPORTING BUGS$/,/^COPYRIGHT$/p' | tr -s ' \n' '  ')
  grep -qF "for this build, $maintainer." <<<"$bugs" || fail "REPORTING BUGS does not name $maintainer: $bugs"
fi

# The script, on a copy of the packaging files.
mkdir -p "$work/copy/debian" "$work/copy/scripts"
cp "$source_dir/debian/control" "$source_dir/debian/changelog" "$work/copy/debian/"
cp "$source_dir/scripts/set-maintainer.sh" "$work/copy/scripts/"
! "$work/copy/scripts/set-maintainer.sh" "Your Name <you@example.org>" >/dev/null 2>&1 || fail "the script took the placeholder"
! "$work/copy/scripts/set-maintainer.sh" "no address" >/dev/null 2>&1 || fail "the script took a name without an address"
"$work/copy/scripts/set-maintainer.sh" "$maintainer" >/dev/null
grep -qx "Maintainer: $maintainer" "$work/copy/debian/control" || fail "debian/control: $(grep Maintainer "$work/copy/debian/control")"
grep -qx " -- $maintainer  Thu, 24 Dec 2026 00:00:00 +0000" "$work/copy/debian/changelog" || fail "debian/changelog: $(grep '^ --' "$work/copy/debian/changelog")"
! grep -rq "you@example.org" "$work/copy/debian" || fail "the placeholder is left: $(grep -rn "you@example.org" "$work/copy/debian")"
echo "the placeholder is refused; $maintainer is named in the manual page and the packaging files"
