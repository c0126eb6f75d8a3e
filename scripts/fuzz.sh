#!/bin/sh
# Runs the device fuzzer (fuzz/device_fuzz.cpp) for a bounded time from the committed
# seeds in fuzz/corpus, and reports how many inputs it ran and how fast. What it finds
# new goes to BUILD/fuzz/run/corpus, kept for the next run; an input that breaks a rule
# is saved under BUILD/fuzz/run/crashes and fails the run.
# usage: scripts/fuzz.sh [BUILD] [SECONDS] [WORKERS]    (build-asan, 60, 1)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-asan}
seconds=${2:-60}
workers=${3:-1}
fuzzer="$build/fuzz/device_fuzz"
if [ ! -x "$fuzzer" ]; then
  echo "orbiflux: $fuzzer is missing: configure $build with -DORBIFLUX_FUZZ=ON and clang (make test-asan)" >&2
  exit 1
fi
work="$build/fuzz/run"
mkdir -p "$work/corpus" "$work/crashes"
log="$work/fuzz.log"
fork=""
[ "$workers" -gt 1 ] && fork="-fork=$workers"

echo "device_fuzz: ${seconds} s, $workers worker(s), log in $log"
start=$(date +%s)
status=0
# shellcheck disable=SC2086 # $fork is one option or none
"$fuzzer" $fork -max_total_time="$seconds" -max_len=256 -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$work/crashes/" "$work/corpus" fuzz/corpus >"$log" 2>&1 || status=$?
elapsed=$(($(date +%s) - start))
[ "$elapsed" -gt 0 ] || elapsed=1
# Both modes print progress lines that begin with "#runs"; the last one counts them all.
runs=$(sed -n 's/^#\([0-9][0-9]*\).*/\1/p' "$log" | tail -n 1)
runs=${runs:-0}
corpus=$(find "$work/corpus" -type f | wc -l)
echo "device_fuzz: $runs inputs in $elapsed s, $((runs / elapsed)) per second, corpus $corpus inputs"
if [ "$status" -ne 0 ] || [ -n "$(find "$work/crashes" -type f)" ]; then
  grep -A40 -E 'device_fuzz:|ERROR:|SUMMARY:' "$log" | head -n 80 >&2
  echo "orbiflux: the device fuzzer found a fault; the input is in $work/crashes (run $fuzzer FILE to replay it)" >&2
  exit 1
fi
