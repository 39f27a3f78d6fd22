#!/usr/bin/env bash
# The manual page renders without a single warning, and it documents every setting the
# program reads. Usage: man_page_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
page="$source_dir/doc/tovrin.1"
command -v groff >/dev/null || { echo "SKIPPED: groff is not installed (Debian's groff-base)"; exit 77; }

# In a plain ASCII locale and device as well as in UTF-8: a glyph ASCII cannot show is named
# in words, never left to a device that lacks it.
for locale in C C.UTF-8; do
  for device in ascii utf8; do
    warnings=$(LC_ALL=$locale groff -man -T$device -ww -z "$page" 2>&1) || { echo "groff failed: $warnings"; exit 1; }
    if [ -n "$warnings" ]; then
      echo "groff -T$device under LC_ALL=$locale warns:"; echo "$warnings"; exit 1
    fi
  done
done

rendered=$(groff -man -Tutf8 -P-c -P-b -P-u "$page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS DRIVES ENVIRONMENT FILES "EXIT STATUS" EXAMPLES NOTES AUTHOR "REPORTING BUGS" COPYRIGHT; do
  grep -qx "$section" <<<"$rendered" || { echo "no section $section"; exit 1; }
done
# The settings the program reads, as its sources name them (the Windows host documents its own).
environment=$(sed -n '/^ENVIRONMENT$/,/^FILES$/p' <<<"$rendered")
# A setting is a string literal of capitals, digits and underscores with an underscore in it,
# or TERM.
settings=$(grep -rhoE '"([A-Z][A-Z0-9]*_[A-Z0-9_]*|TERM)"' "$source_dir/src" --exclude-dir=windows | tr -d '"' | sort -u)
[ -n "$settings" ] || { echo "no setting found in the sources"; exit 1; }
for setting in $settings; do
  grep -q -- "$setting" <<<"$environment" || { echo "ENVIRONMENT does not name $setting"; exit 1; }
done
copyright=$(sed -n '/^COPYRIGHT$/,/^SEE ALSO$/p' <<<"$rendered" | tr -s ' \n' '  ')
for words in "2026 the Tovrin authors" "MIT" "NO WARRANTY"; do
  grep -q -- "$words" <<<"$copyright" || { echo "COPYRIGHT does not say $words: $copyright"; exit 1; }
done
echo "rendered without warnings; settings documented: $(echo $settings)"
