#!/bin/sh
# Runs a command with DISPLAY naming an X server of its own: Xvfb on the first free
# display, stopped again when the command ends. Exits with the command's status.
set -eu
dir=$(mktemp -d "${TMPDIR:-/tmp}/orbiflux-xvfb-XXXXXX")
xvfb=""
command=""
cleanup() {
  if [ -n "$command" ]; then
    kill "$command" 2>/dev/null || true
    wait "$command" 2>/dev/null || true
  fi
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# -displayfd picks a free display and writes its number once the server is ready.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
tries=0
until [ -s "$dir/display" ]; do
  if ! kill -0 "$xvfb" 2>/dev/null || [ "$tries" -ge 300 ]; then
    echo "orbiflux: Xvfb did not start (Debian: apt-get install xvfb):" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.1
done
# In the background and waited for, so that a signal to this script is taken at once
# (the shell runs a trap only once its foreground command is over) and ends both.
# (Given its input explicitly: a shell gives a background command /dev/null otherwise.)
exec 4<&0
DISPLAY=":$(cat "$dir/display")" "$@" <&4 4<&- &
command=$!
status=0
wait "$command" || status=$?
command=""
exit "$status"
