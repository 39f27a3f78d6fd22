#!/usr/bin/env bash
# Names the maintainer of the Debian package, "Name <address>", in debian/control and the
# signature of debian/changelog, in place of whoever is named there (at first the placeholder,
# which the package's build refuses). The RPM takes rpm's own %packager instead.
#   scripts/set-maintainer.sh "Jane Sysop <jane@example.net>"
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
maintainer=${1:-}
if ! [[ $maintainer =~ ^[^\<\>]+\ \<[^\<\>@\ ]+@[^\<\>@\ ]+\>$ ]]; then
  echo "usage: $0 \"Name <address>\"" >&2
  exit 2
fi
if [[ $maintainer == *"you@example.org"* || $maintainer == "Your Name "* ]]; then
  echo "$0: give your own name and address, not the placeholder" >&2
  exit 2
fi
# Characters sed's replacement would take as its own.
escaped=$(printf '%s' "$maintainer" | sed 's/[\\&|]/\\&/g')
sed -i "s|^Maintainer: .*|Maintainer: $escaped|" "$here/debian/control"
sed -i "s|^ -- .*  \(.*\)$| -- $escaped  \1|" "$here/debian/changelog"
echo "maintainer: $maintainer"
