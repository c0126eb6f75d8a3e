#!/bin/sh
# The steps of clean_system.sh that run inside the clean system, as root in its chroot.
#   inside.sh install PACKAGE.deb VERSION   the package from /tmp, what needs nothing
#                                           else checked, then the other checks' tools
#   inside.sh check APP_ID                  without the network
#   inside.sh remove                        purge the package; nothing of it may be left
set -eu
export DEBIAN_FRONTEND=noninteractive
apt() { apt-get -q -y -o APT::Sandbox::User=root -o Dpkg::Use-Pty=0 "$@" >>/tmp/apt.log 2>&1; }
fail() {
  echo "clean_system: $*" >&2
  exit 1
}

install_package() {
  deb=$1 version=$2
  apt update || fail "apt-get update failed: $(tail -n 5 /tmp/apt.log)"
  # Recommends are left out, so that what the package depends on must be enough alone.
  apt install --no-install-recommends "/tmp/$deb" || fail "apt-get install ./$deb failed: $(tail -n 5 /tmp/apt.log)"
  dpkg-query -L orbiflux >/tmp/orbiflux.files
  changed=$(dpkg --verify orbiflux) || fail "dpkg --verify orbiflux failed"
  [ -z "$changed" ] || fail "installed files differ from the package's checksums: $changed"
  # Before anything else is installed, so that nothing but the package's dependencies
  # provides the libraries the programs load.
  for program in orbiflux orbiflux-render; do
    said=$("$program" --version) || fail "$program --version failed"
    [ "$said" = "$program $version" ] || fail "$program --version said '$said', not '$program $version'"
  done
  orbiflux-render --png /tmp/still.png --at 4000 || fail "orbiflux-render cannot write a still"
  # No display: the two lines of a failed start-up, and status 1 once input ends.
  status=0
  said=$(env -u DISPLAY -u WAYLAND_DISPLAY orbiflux </dev/null 2>/tmp/show.err) || status=$?
  [ "$status" -eq 1 ] || fail "without a display orbiflux exited with $status, not 1: $(cat /tmp/show.err)"
  [ "$said" = "Graphics error: Graphics hardware not detected
Press any key to halt:" ] || fail "without a display orbiflux said: $said"

  apt install --no-install-recommends xvfb x11-utils man-db desktop-file-utils appstream ||
    fail "the checks' tools cannot be installed: $(tail -n 5 /tmp/apt.log)"
}

check() {
  id=$1
  # In a window on an X server of this system: the window appears, 640 x 480, and the
  # show plays on until it is stopped.
  Xvfb :7 -screen 0 1280x1024x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
  xvfb=$!
  # Its socket comes before it serves clients: wait until it answers, as a loaded
  # machine can keep it busy for longer than the show waits for a silent server.
  answered=no
  for _ in $(seq 300); do
    DISPLAY=:7 timeout 5 xwininfo -root >/dev/null 2>&1 && { answered=yes; break; }
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  [ "$answered" = yes ] || fail "Xvfb did not start: $(tail -n 3 /tmp/xvfb.log)"
  DISPLAY=:7 orbiflux >/tmp/show.out 2>/tmp/show.err &
  show=$!
  window=""
  for _ in $(seq 300); do
    window=$(DISPLAY=:7 xwininfo -root -tree 2>/dev/null | grep '"Orbiflux"' || true)
    [ -n "$window" ] && break
    kill -0 "$show" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window named Orbiflux appeared: $(cat /tmp/show.out /tmp/show.err)"
  case $window in
    *" 640x480+"*) ;;
    *) fail "the window is not 640 x 480 on a 1280 x 1024 screen: $window" ;;
  esac
  sleep 2
  kill -0 "$show" 2>/dev/null || fail "the show ended early: $(cat /tmp/show.out /tmp/show.err)"
  kill -TERM "$show"
  status=0
  wait "$show" 2>/dev/null || status=$?
  [ "$status" -eq 143 ] || fail "SIGTERM ended the show with $status, not 143"
  kill "$xvfb"
  echo "clean_system: the window:$window"

  # Manual pages, desktop entry, icons and metadata, as installed.
  for page in orbiflux orbiflux-render; do
    man -w "$page" >/dev/null 2>&1 || fail "man -w $page finds no page"
    warnings=$(MANWIDTH=80 man --warnings "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man $page warns: $warnings"
  done
  desktop-file-validate "/usr/share/applications/$id.desktop" || fail "the desktop entry is not valid"
  appstreamcli validate --no-net "/usr/share/metainfo/$id.metainfo.xml" >/tmp/appstream.log 2>&1 ||
    fail "the metainfo is not valid: $(cat /tmp/appstream.log)"
  icon=$(sed -n 's/^Icon=//p' "/usr/share/applications/$id.desktop")
  for size in 16 32 48 64 128 256; do
    [ -f "/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png" ] || fail "no ${size}x${size} icon named $icon"
  done
}

remove() {
  apt purge orbiflux || fail "apt-get purge orbiflux failed: $(tail -n 5 /tmp/apt.log)"
  ! dpkg-query -W -f='${Status}' orbiflux 2>/dev/null | grep -q installed || fail "orbiflux is still installed"
  # None of its files is left, nor any folder of its own; shared folders may stay.
  left=""
  while read -r path; do
    [ -e "$path" ] || [ -L "$path" ] || continue
    if [ -d "$path" ] && [ ! -L "$path" ]; then
      dpkg-query -S "$path" >/dev/null 2>&1 || left="$left $path"
    else
      left="$left $path"
    fi
  done </tmp/orbiflux.files
  [ -z "$left" ] || fail "left behind:$left"
}

step=$1
shift
case $step in
  install) install_package "$@" ;;
  check) check "$@" ;;
  remove) remove ;;
  *) fail "no step $step" ;;
esac
