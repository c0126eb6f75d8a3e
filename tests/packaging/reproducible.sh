#!/bin/sh
# Two builds of the same sources in two different folders, with different umasks, time
# zones and locales, give byte-identical Debian packages, every file and member of them
# dated by the newest commit, as cpack finds it in each copy's history.
#   reproducible.sh SOURCE_DIR WORK_DIR [CMAKE_ARGS...]
# Outside a git checkout it says so and exits with 77 (ctest: skipped).
set -eu
source=$(cd "$1" && pwd) work=$2
shift 2
jobs=${JOBS:-4}
fail() {
  echo "reproducible: $*" >&2
  exit 1
}

if ! epoch=$(git -C "$source" log -1 --format=%ct 2>/dev/null); then
  echo "reproducible: SKIPPED: $source is not a git checkout, whose newest commit dates the package" >&2
  exit 77
fi
# cpack works the time out itself; a caller's would hide whether it does.
unset SOURCE_DATE_EPOCH

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
# A clone of the checkout's commit (sharing its objects), with the checkout's files as
# they are, committed or not, over it.
copy() {
  git clone -q --shared --no-checkout "$source" "$1"
  git -C "$1" checkout -q "$(git -C "$source" rev-parse HEAD)"
  git -C "$source" ls-files -z --cached --others --exclude-standard |
    tar -C "$source" --null -T - --ignore-failed-read --warning=no-failed-read -cf - | tar -C "$1" -xf -
}

build() {
  dir=$1
  shift
  copy "$dir/src"
  if ! { cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "$@" &&
    cmake --build "$dir/build" -j "$jobs" && (cd "$dir/build" && cpack); } >"$dir/log" 2>&1; then
    fail "the build in $dir failed: $(tail -n 20 "$dir/log")"
  fi
}

first=$work/a
second=$work/a-second-folder/with/a/longer/name
(umask 022 && TZ=UTC LC_ALL=C build "$first" "$@")
(umask 002 && TZ=Pacific/Auckland LC_ALL=C.UTF-8 build "$second" "$@")

one=$(ls "$first"/build/package/orbiflux_*.deb)
two=$(ls "$second"/build/package/orbiflux_*.deb)
[ "$(basename "$one")" = "$(basename "$two")" ] || fail "the packages are named $(basename "$one") and $(basename "$two")"
if ! cmp -s "$one" "$two"; then
  # Say where they differ: which member, and which files in it.
  for p in "$one" "$two"; do
    mkdir -p "$p.x" && (cd "$p.x" && ar x "$p")
  done
  for m in debian-binary control.tar.gz data.tar.xz; do
    cmp -s "$one.x/$m" "$two.x/$m" || echo "reproducible: member $m differs" >&2
  done
  dpkg-deb -c "$one" >"$one.list"
  dpkg-deb -c "$two" | diff "$one.list" - >&2 || true
  fail "two builds of one commit gave different packages: $one, $two"
fi

# Every time in the package is the commit's.
stamp=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
other=$(dpkg-deb --fsys-tarfile "$one" | TZ=UTC tar -tv --full-time | grep -v " $stamp " || true)
[ -z "$other" ] || fail "files not dated $stamp: $other"
ctrl=$(dpkg-deb --ctrl-tarfile "$one" | TZ=UTC tar -tv --full-time | grep -v " $stamp " || true)
[ -z "$ctrl" ] || fail "control files not dated $stamp: $ctrl"
members=$(TZ=UTC ar tv "$one")
[ "$(printf '%s\n' "$members" | grep -vc "$(TZ=UTC date -d "@$epoch" '+%b %e %H:%M %Y')")" -eq 0 ] ||
  fail "members not dated $stamp: $members"
echo "reproducible: $(basename "$one") is the same in both folders ($(wc -c <"$one") bytes, dated $stamp UTC)"
rm -rf "$work"
