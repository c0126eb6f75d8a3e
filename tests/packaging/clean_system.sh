#!/bin/sh
# The Debian package on a clean Debian 12: a minimal system made by mmdebstrap (variant
# apt, cached as a tarball), the package installed into it with apt-get so that what it
# depends on comes from the archive, and there: the versions, a still the same as the
# build folder's, the failure texts without a display, the show in a window under an
# Xvfb of that system, the manual pages found, the desktop entry and metadata valid as
# installed, and after a purge none of its files left.
#   clean_system.sh PACKAGE_DIR VERSION APP_ID RENDER CACHE_DIR
# It needs root and the Debian archive. Where either is missing it says why and exits
# with 77, which ctest reports as skipped.
set -eu
package_dir=$1 version=$2 id=$3 render=$4 cache=$5
suite=bookworm
started=$(date +%s)

skip() {
  echo "clean_system: SKIPPED: $*" >&2
  exit 77
}
fail() {
  echo "clean_system: $*" >&2
  exit 1
}
say() { echo "clean_system: $* ($(($(date +%s) - started)) s)"; }

[ "$(id -u)" -eq 0 ] || skip "needs root, to unpack a Debian system and run it in a chroot (run make test as root)"
for tool in mmdebstrap unshare chroot flock; do
  command -v "$tool" >/dev/null 2>&1 || skip "needs $tool (Debian: apt-get install mmdebstrap util-linux coreutils)"
done
unshare --mount --pid --net --fork true 2>/dev/null ||
  skip "cannot make mount, process and network namespaces here (a container without CAP_SYS_ADMIN?)"
deb=""
for found in "$package_dir"/orbiflux_"$version"_*.deb; do
  [ -f "$found" ] && deb=$found
done
[ -n "$deb" ] || fail "no package orbiflux_${version}_*.deb in $package_dir: build it first (make package)"

# The Debian archive as this machine's apt reaches it: the first Debian mirror and
# security mirror named in its sources (a local mirror or cache it must use), else
# deb.debian.org; ORBIFLUX_DEBIAN_MIRROR and ORBIFLUX_DEBIAN_SECURITY name others. Its
# proxies and its Check-Valid-Until (off for snapshot mirrors) go into the system too.
host_uris() {
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -r "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\).*/\2/p' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -r "$f" ] && awk 'tolower($1) == "uris:" { for (i = 2; i <= NF; i++) print $i }' "$f"
  done
  return 0
}
uris=$(host_uris 2>/dev/null)
mirror=${ORBIFLUX_DEBIAN_MIRROR:-$(printf '%s\n' "$uris" | grep -m1 -E '^https?://[^ ]*/debian/?$' || true)}
security=${ORBIFLUX_DEBIAN_SECURITY:-$(printf '%s\n' "$uris" | grep -m1 -E '^https?://[^ ]*/debian-security/?$' || true)}
mirror=${mirror:-http://deb.debian.org/debian}
security=${security:-http://deb.debian.org/debian-security}
mirror=${mirror%/} security=${security%/}
set --
aptopts=""
if command -v apt-config >/dev/null 2>&1; then
  for option in Acquire::http::Proxy Acquire::https::Proxy Acquire::Check-Valid-Until; do
    value=$(apt-config dump --format '%v%n' "$option" 2>/dev/null | head -n 1)
    if [ -n "$value" ]; then
      set -- "$@" --aptopt="$option \"$value\""
      aptopts="$aptopts $option=$value"
    fi
  done
fi
if [ -x /usr/lib/apt/apt-helper ]; then
  probe=$(mktemp "${TMPDIR:-/tmp}/orbiflux-release.XXXXXX")
  reached=yes
  timeout 60 /usr/lib/apt/apt-helper download-file "$mirror/dists/$suite/InRelease" "$probe" >/dev/null 2>&1 ||
    reached=no
  rm -f "$probe"
  [ "$reached" = yes ] || skip "the Debian archive at $mirror cannot be reached (it needs the network, or set ORBIFLUX_DEBIAN_MIRROR)"
fi

# The system is cached under the build folder, one tarball a day and archive; an older
# one is replaced, and one that does not read whole (a run killed while writing it) is
# made again. One run at a time uses the cache.
mkdir -p "$cache/archives"
exec 9>"$cache/lock"
flock 9
key=$(printf '%s\n' "$suite" "$mirror" "$security" "$aptopts" | md5sum | cut -c1-12)
base=$cache/$suite-apt-$(date -u +%Y%m%d)-$key.tar
if [ -f "$base" ] && ! { tar -tf "$base" >"$cache/contents" 2>/dev/null && grep -qx './usr/bin/apt-get' "$cache/contents"; }; then
  echo "clean_system: $base is damaged; making it again"
  rm -f "$base"
fi
made=cached
if [ ! -f "$base" ]; then
  rm -f "$cache"/*.tar.partial
  mmdebstrap --variant=apt --format=tar --skip=cleanup/apt/lists "$@" "$suite" "$base.partial" \
    "deb $mirror $suite main" "deb $mirror $suite-updates main" "deb $security $suite-security main" \
    >"$cache/mmdebstrap.log" 2>&1 || fail "mmdebstrap failed: $(tail -n 5 "$cache/mmdebstrap.log")"
  mv "$base.partial" "$base"
  for old in "$cache"/*-apt-*.tar; do
    [ "$old" = "$base" ] || rm -f "$old"
  done
  made="made in $(($(date +%s) - started)) s"
fi
say "a minimal Debian 12 ($made, $mirror)"

# The system is unpacked afresh for each run. Mounts exist only in the namespaces of the
# commands below and go with them, so removing the folder never reaches outside it.
rm -rf "$cache"/root.*
root=$(mktemp -d "$cache/root.XXXXXX")
trap 'rm -rf "$root"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
tar -C "$root" -xf "$base" || fail "cannot unpack $base into $root (is the disk full?)"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
cp "$deb" "$root/tmp/"
"$render" --png "$root/tmp/reference.png" --at 4000 || fail "the build folder's $render cannot write a still"
cp "$(dirname "$0")/clean_system_inside.sh" "$root/tmp/inside.sh"

# Runs a step of the inside script in the system: its own processes (all ended with it),
# inter-process communication and, without the network, its own network too.
inside() {
  network=$1
  shift
  set -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 TERM=dumb \
    chroot "$root" /bin/sh /tmp/inside.sh "$@"
  if [ "$network" = with-network ]; then
    # shellcheck disable=SC2016 # the inner shell expands its own arguments
    unshare --mount --pid --ipc --fork --kill-child --mount-proc="$root/proc" \
      sh -c 'mount --bind "$1" "$2/var/cache/apt/archives" && shift 2 && exec "$@"' sh "$cache/archives" "$root" "$@"
  else
    unshare --mount --pid --ipc --net --fork --kill-child --mount-proc="$root/proc" "$@"
  fi
}

inside with-network install "$(basename "$deb")" "$version" || fail "installing the package or running it failed"
say "installed $(basename "$deb") with what it depends on; it runs; the checks' tools installed"
inside without-network check "$id" || fail "a check in the installed system failed"
if ! cmp -s "$root/tmp/still.png" "$root/tmp/reference.png"; then
  fail "the installed orbiflux-render's still at 4000 ms differs from the build folder's ($root/tmp/still.png)"
fi
say "the installed programs work, and their still is the build folder's"
inside without-network remove || fail "removing the package left files behind"
say "passed"
