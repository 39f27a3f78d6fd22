#!/usr/bin/env bash
# mandoc's checker finds nothing to say about the manual page. Usage: man_page_lint_test.sh SOURCE_DIR
set -euo pipefail
command -v mandoc >/dev/null || { echo "SKIPPED: mandoc is not installed (Debian's mandoc)"; exit 77; }
messages=$(mandoc -Tlint "$1/doc/tovrin.1" 2>&1) || true
if [ -n "$messages" ]; then
  echo "mandoc -Tlint:"; echo "$messages"; exit 1
fi
echo "mandoc -Tlint: nothing to report"
