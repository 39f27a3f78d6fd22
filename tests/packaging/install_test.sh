#!/usr/bin/env bash
# cmake --install puts the program, its manual page and its documentation under the prefix,
# and nothing else (no test, no benchmark); the installed program answers --version.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build_dir=$1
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

version=$("$prefix/bin/tovrin" --version | sed -n 1p)
[ "$version" = "Tovrin 1.00" ] || { echo "installed tovrin --version: '$version'"; exit 1; }
echo "installed $(wc -l <<<"$installed") files; --version: $version"
