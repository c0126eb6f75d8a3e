#!/bin/sh
# How the show keeps time on a busy machine: plays it in its window (under an Xvfb of
# its own, or with SDL_VIDEODRIVER=offscreen when OFFSCREEN=1) once on an idle machine
# and once while one busy loop per core runs, and reports each wall time as a ratio to
# the sum of the show's waits. The waits are summed from the calls the show makes, as
# orbiflux-render traces them, so the figure follows the show as it grows.
# usage: scripts/load-ratio.sh [BUILD]    (BUILD defaults to build)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
show="$build/orbiflux"
[ -x "$show" ] && [ -x "$build/orbiflux-render" ] || {
  echo "orbiflux: build $build first (make build)" >&2
  exit 1
}
waits_ms=$("$build/orbiflux-render" --trace - | awk '$1 == "delay" && $2 > 0 { s += $2 } END { print s + 0 }')

# Prints the show's wall time in milliseconds, from its start to its exit.
play() {
  if [ "${OFFSCREEN:-0}" = 1 ]; then
    SDL_VIDEODRIVER=offscreen sh scripts/timed.sh "$show"
  else
    sh scripts/with-xvfb.sh sh scripts/timed.sh "$show"
  fi
}

busy=""
stop_busy() {
  for pid in $busy; do kill "$pid" 2>/dev/null || true; done
  for pid in $busy; do wait "$pid" 2>/dev/null || true; done
  busy=""
}
trap stop_busy EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

idle_ms=$(play)
cores=$(nproc)
i=0
while [ "$i" -lt "$cores" ]; do
  sh -c 'while :; do :; done' &
  busy="$busy $!"
  i=$((i + 1))
done
loaded_ms=$(play)
stop_busy

awk -v w="$waits_ms" -v idle="$idle_ms" -v busy="$loaded_ms" -v n="$cores" 'BEGIN {
  printf "show waits %d ms in all (summed from its trace)\n", w
  printf "idle machine:        wall %d ms, ratio %.4f\n", idle, idle / w
  printf "%2d busy cores:       wall %d ms, ratio %.4f (%s 1%% of the waits)\n", n, busy, busy / w,
         busy / w <= 1.01 ? "within" : "beyond"
}'
