#!/bin/sh
# A manual page lists the same options as its program's --help: those at the head of a
# .TP paragraph in the page (".B --name", ".BI --name ARG", ".BR --name ...") against
# those that begin a line of the help, indented by two spaces.
#   man_options.sh PROGRAM PAGE.in
set -eu
program=$1 page=$2

from_help=$("$program" --help | sed -n 's/^  \(--[a-z0-9-]*\).*/\1/p' | LC_ALL=C sort -u)
from_page=$(awk '
  tp { tp = 0; if ($1 ~ /^\.(B|BI|BR|I|IR)$/) { o = $2; gsub(/\\-/, "-", o); gsub(/"/, "", o); if (o ~ /^--/) print o } }
  $1 == ".TP" { tp = 1 }' "$page" | LC_ALL=C sort -u)

if [ -z "$from_help" ]; then
  echo "man_options: $program --help lists no options" >&2
  exit 1
fi
if [ "$from_help" != "$from_page" ]; then
  echo "man_options: $(basename "$page") and $(basename "$program") --help list different options:" >&2
  help_list=$(mktemp "${TMPDIR:-/tmp}/orbiflux-help.XXXXXX")
  printf '%s\n' "$from_help" >"$help_list"
  printf '%s\n' "$from_page" | diff "$help_list" - | sed -n 's/^< /  only in --help: /p; s/^> /  only in the page: /p' >&2
  rm -f "$help_list"
  exit 1
fi
echo "man_options: $(basename "$page") and --help both list: $(printf '%s\n' "$from_help" | tr '\n' ' ')"
