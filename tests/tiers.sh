#!/bin/sh
# Every test of a build carries one of the suite's tiers (cmake/TestTiers.cmake), so that
# make check and ctest -L leave none out unseen. Lists those without one.
# usage: tests/tiers.sh CTEST BUILD
set -eu
ctest=$1
build=$2
tiers='^(unit|process|desktop|web|packaging|windows)$'
untiered=$("$ctest" --test-dir "$build" -N -LE "$tiers" | sed -n 's/^ *Test *#[0-9]*: //p')
if [ -n "$untiered" ]; then
  echo "tests without a tier (label them unit, process, desktop, web, packaging or windows):" >&2
  echo "$untiered" >&2
  exit 1
fi
