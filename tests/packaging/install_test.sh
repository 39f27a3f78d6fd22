#!/usr/bin/env bash
# cmake --install puts the program, stripped, its manual page and its documentation under the
# prefix, and nothing else (no test, no benchmark); the installed README names no folder of the
# source tree, the manual page carries the date of the newest release in NEWS, and the
# installed program answers --version.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build_dir=$1
source_dir=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tovrin-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
installed=$(cd "$prefix" && find . ! -type d | LC_ALL=C sort)
expected="./bin/tovrin
./share/doc/tovrin/LICENSE
./share/doc/tovrin/NEWS
./share/doc/tovrin/README.md
./share/doc/tovrin/examples/TOVRIN.BBS
./share/doc/tovrin/examples/tovrin-night.conf
./share/doc/tovrin/examples/tovrin-preview.service
./share/doc/tovrin/examples/tovrin.service
./share/doc/tovrin/examples/tovrin.timer
./share/man/man1/tovrin.1"
if [ "$installed" != "$expected" ]; then
  echo "installed:"; echo "$installed"; echo "expected:"; echo "$expected"; exit 1
fi

# The example list has DOS line ends on every line, as the program reads it.
list="$prefix/share/doc/tovrin/examples/TOVRIN.BBS"
lines=$(wc -l <"$list")
crlf=$(grep -c $'\r$' "$list")
[ "$lines" -gt 0 ] && [ "$crlf" -eq "$lines" ] || { echo "TOVRIN.BBS: $crlf of $lines lines end in CR LF"; exit 1; }

# The example service starts the program installed beside it.
grep -qx "ExecStart=$prefix/bin/tovrin" "$prefix/share/doc/tovrin/examples/tovrin.service" ||
  { echo "the installed tovrin.service does not start $prefix/bin/tovrin:"; grep ExecStart "$prefix/share/doc/tovrin/examples/tovrin.service"; exit 1; }

# Stripped: no symbol table, as the packages ship it.
command -v readelf >/dev/null || { echo "SKIPPED: the symbol check needs readelf (binutils)"; exit 77; }
! readelf -S "$prefix/bin/tovrin" | grep -q '\.symtab' || { echo "the installed program is not stripped"; exit 1; }

# The README for an installed system: the source tree's folders and marks are left out.
readme="$prefix/share/doc/tovrin/README.md"
if grep -nE '(^|[^a-z])(build|scripts|contrib|debian)/|DEVELOPING|<!--' "$readme"; then
  echo "the installed README names the source tree"; exit 1
fi
grep -q 'TOVRIN_DRIVE_' "$readme" || { echo "the installed README is not the README"; exit 1; }

# The manual page: dated by the newest release in NEWS, with the version.
release=$(sed -n 's/^Tovrin \([0-9.]*\) (\([0-9-]*\))$/\2 "Tovrin \1"/p' "$source_dir/NEWS" | head -n 1)
th=$(grep '^\.TH ' "$prefix/share/man/man1/tovrin.1")
[ "$th" = ".TH TOVRIN 1 $release \"User Commands\"" ] || { echo "the manual page's date is not the release's in NEWS ($release): $th"; exit 1; }

version=$("$prefix/bin/tovrin" --version | sed -n 1p)
[ "$version" = "Tovrin 1.00" ] || { echo "installed tovrin --version: '$version'"; exit 1; }
echo "installed $(wc -l <<<"$installed") files; --version: $version"
