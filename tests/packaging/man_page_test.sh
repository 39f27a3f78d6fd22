#!/usr/bin/env bash
# The manual page renders without a single warning, and it documents every setting the
# program reads. Usage: man_page_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
page="$source_dir/doc/tovrin.1"
command -v groff >/dev/null || { echo "SKIPPED: groff is not installed (Debian's groff-base)"; exit 77; }

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1) || { echo "groff failed: $warnings"; exit 1; }
if [ -n "$warnings" ]; then
  echo "groff warns:"; echo "$warnings"; exit 1
fi

rendered=$(groff -man -Tutf8 -P-c -P-b -P-u "$page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS DRIVES ENVIRONMENT FILES "EXIT STATUS" EXAMPLES NOTES; do
  grep -qx "$section" <<<"$rendered" || { echo "no section $section"; exit 1; }
done
# The settings the program reads, as its sources name them (the Windows host documents its own).
environment=$(sed -n '/^ENVIRONMENT$/,/^FILES$/p' <<<"$rendered")
settings=$(grep -rhoE '"(TOVRIN_[A-Z_]+|NO_COLOR|TERM)"' "$source_dir/src" --exclude-dir=windows | tr -d '"' | sort -u)
[ -n "$settings" ] || { echo "no setting found in the sources"; exit 1; }
for setting in $settings; do
  grep -q -- "$setting" <<<"$environment" || { echo "ENVIRONMENT does not name $setting"; exit 1; }
done
echo "rendered without warnings; settings documented: $(echo $settings)"
