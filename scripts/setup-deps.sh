#!/bin/sh
# Installs what is missing to build the show (with --web, to build it for the browser;
# with --package, to make its Debian package; with --windows, to build orbiflux.exe;
# with --test, to test all of them) on
# Debian or Ubuntu: with apt-get as root, through sudo otherwise, or else says what to
# run.
set -eu

pkgs="cmake g++ make pkg-config libsdl2-dev libpng-dev libwayland-dev"
if [ "${1:-}" = "--test" ]; then
  pkgs="$pkgs libgtest-dev libbenchmark-dev xvfb x11-apps"
  pkgs="$pkgs ffmpeg"  # the capture tests encode and probe videos
  # The window tests and bench/pacing talk to their X server through Xlib; a window
  # destroyed from outside is tried under a window manager too.
  pkgs="$pkgs libx11-dev openbox"
  # The Wayland window tests click in the nested compositor through XTEST.
  pkgs="$pkgs libxtst-dev"
  # The Wayland window tests run a private weston; SDL draws the window's title bar and
  # close button there through libdecor's plugin.
  pkgs="$pkgs weston libdecor-0-plugin-1-cairo"
  # The sanitized build and the fuzzer (clang, libFuzzer), static analysis, memcheck.
  pkgs="$pkgs clang libclang-rt-14-dev clang-tidy cppcheck valgrind"
  # What installs: the package's checks, and the clean Debian system it is tried in.
  pkgs="$pkgs lintian mmdebstrap desktop-file-utils appstream man-db"
fi
# The Debian package (make package): CPack works out its dependencies with
# dpkg-shlibdeps, finding the binaries with file.
case "${1:-}" in
  --package | --test) pkgs="$pkgs dpkg-dev file" ;;
esac
# The web build (make web: emscripten, which brings node, and terser and clean-css,
# which minify the page's scripts and style sheet) and, for its tests, the browser and
# npm. Node from elsewhere may bring its own npm.
case "${1:-}" in
  --web) pkgs="$pkgs emscripten node-terser node-clean-css" ;;
  --test)
    pkgs="$pkgs emscripten node-terser node-clean-css chromium"
    command -v npm >/dev/null 2>&1 || pkgs="$pkgs npm"
    ;;
esac

# The Windows build (make windows): mingw-w64 with posix threads, Debian's zlib for it,
# GoogleTest's source for its tests and wine to run them; libpng is built from Debian's
# own source (scripts/libpng-source.sh), fetched with apt-get source, which needs
# dpkg-dev and a deb-src entry; zip packs it.
case "${1:-}" in
  --windows | --test) pkgs="$pkgs g++-mingw-w64-x86-64-posix libz-mingw-w64-dev libgtest-dev wine wine64 dpkg-dev zip" ;;
esac
deb_src=/etc/apt/sources.list.d/orbiflux-deb-src.sources
need_deb_src=""
case "${1:-}" in
  --windows | --test)
    if command -v apt-get >/dev/null 2>&1 && ! apt-get source --print-uris -qq libpng1.6 >/dev/null 2>&1; then
      need_deb_src=yes
    fi
    ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1; then
  # Not a Debian system: only check that the build can find what it needs.
  if command -v cmake >/dev/null 2>&1 && command -v pkg-config >/dev/null 2>&1 &&
    pkg-config --exists sdl2 libpng; then
    exit 0
  fi
  echo "orbiflux: install CMake, a C++20 compiler, pkg-config, SDL2 and libpng with your package manager (see README.md)" >&2
  exit 1
fi

missing=""
for p in $pkgs; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && [ -z "$need_deb_src" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  run=""
elif command -v sudo >/dev/null 2>&1; then
  run="sudo"
else
  if [ -n "$need_deb_src" ]; then
    echo "orbiflux: the Windows build needs Debian's libpng source: as root, add a deb-src entry for this release to $deb_src, run apt-get update${missing:+ and apt-get install -y$missing}" >&2
  else
    echo "orbiflux: missing packages:$missing; install them as root with: apt-get install -y$missing" >&2
  fi
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if [ -n "$need_deb_src" ]; then
  # The release's source entries beside its binary ones. Only Debian's archive is known
  # here; elsewhere (Ubuntu and others) the system's own source entries are the way.
  . /etc/os-release
  if [ "${ID:-}" != debian ]; then
    echo "orbiflux: the Windows build needs the libpng source of ${PRETTY_NAME:-this system}: enable its source entries (deb-src) for apt, run apt-get update, then try again" >&2
    exit 1
  fi
  echo "orbiflux: adding Debian's source entries for $VERSION_CODENAME ($deb_src)" >&2
  $run sh -c "cat > $deb_src" <<EOF
# Added by orbiflux's scripts/setup-deps.sh: the Windows build compiles Debian's own
# libpng source with mingw-w64 (apt-get source libpng1.6).
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $VERSION_CODENAME $VERSION_CODENAME-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: $VERSION_CODENAME-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
fi
$run apt-get update -qq
[ -z "$missing" ] && exit 0
echo "orbiflux: installing$missing" >&2
# shellcheck disable=SC2086 # the list is meant to split into words
$run apt-get install -y -qq --no-install-recommends $missing
