#!/bin/sh
# Fetches Debian's libpng source (apt-get source libpng1.6, patches applied) into DIR for
# the Windows build (cmake/MingwLibpng.cmake). Needs the deb-src entry that
# scripts/setup-deps.sh --windows adds, and dpkg-dev. Nothing is left half-made: the
# tree is unpacked beside DIR and put in place whole.
# usage: scripts/libpng-source.sh DIR
set -eu
dir=${1:?usage: scripts/libpng-source.sh DIR}
[ -f "$dir/png.h" ] && exit 0
parent=$(dirname -- "$dir")
mkdir -p -- "$parent"
work=$(cd "$parent" && mktemp -d "$PWD/.libpng-source.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
if ! (cd "$work" && apt-get source -qq libpng1.6 >/dev/null 2>"$work/log"); then
  echo "orbiflux: could not fetch libpng's source with apt-get source libpng1.6: $(tail -n 1 "$work/log"); run sh scripts/setup-deps.sh --windows first" >&2
  exit 1
fi
tree=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'libpng1.6-*' | head -n 1)
if [ ! -f "$tree/png.h" ]; then
  echo "orbiflux: apt-get source libpng1.6 gave no libpng tree in $work; check the deb-src entry of scripts/setup-deps.sh --windows" >&2
  exit 1
fi
rm -rf -- "$dir"
mv -- "$tree" "$dir"
