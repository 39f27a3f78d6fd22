#!/usr/bin/env bash
# The usage text names every setting the program reads, as its sources name them, but
# JOURNAL_STREAM, which systemd sets and no user does. Usage: help_settings_test.sh SOURCE_DIR
# HOST PROGRAM... where HOST is linux or windows (the other host's folder is left out) and
# PROGRAM... starts the program (a wine command line for tovrin.exe).
set -euo pipefail
source_dir=$1
host=$2
shift 2
case "$host" in
  linux) other=windows ;;
  windows) other=linux ;;
  *) echo "unknown host $host"; exit 2 ;;
esac

help=$("$@" --help | tr -d '\r')
[ -n "$help" ] || { echo "no usage text"; exit 1; }
usage_settings=$(sed -n '/^Settings:$/,/^$/p' <<<"$help")
[ -n "$usage_settings" ] || { echo "the usage text has no Settings part:"; echo "$help"; exit 1; }

# A setting is a string literal of capitals, digits and underscores with an underscore in it,
# or one of the two short names the terminal and colour conventions use.
settings=$(grep -rhoE '"([A-Z][A-Z0-9]*_[A-Z0-9_]*|TERM)"' "$source_dir/src" --exclude-dir="$other" \
  | tr -d '"' | grep -vx JOURNAL_STREAM | sort -u)
[ -n "$settings" ] || { echo "no setting found in the sources"; exit 1; }
for setting in $settings; do
  grep -qw -- "$setting" <<<"$usage_settings" || { echo "--help on $host does not name $setting:"; echo "$usage_settings"; exit 1; }
done
echo "--help on $host names every setting: $(echo $settings)"
