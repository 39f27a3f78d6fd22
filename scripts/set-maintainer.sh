#!/usr/bin/env bash
# Names the maintainer of the packages, "Name <address>", in debian/control, the signature of
# debian/changelog and tovrin.spec, in place of whoever is named there (at first the
# placeholder, which the packages' builds refuse).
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
sed -i -e "s|^%global tovrin_maintainer .*|%global tovrin_maintainer $escaped|" \
  -e "s|^\(\* [A-Z][a-z][a-z] [A-Z][a-z][a-z] [ 0-9][0-9] [0-9]*\) .* - \([^ ]*\)$|\1 $escaped - \2|" \
  "$here/tovrin.spec"
echo "maintainer: $maintainer"
