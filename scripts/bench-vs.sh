#!/bin/sh
# make bench VS=COMMIT: this tree's benchmarks beside the same benchmarks built at COMMIT,
# so that a slowdown shows before it lands. COMMIT is checked out in a temporary git
# worktree and built there in Release; both builds' programs then run in turn, ROUNDS
# times (default 5), the order swapped each round, so that a machine whose speed drifts
# tilts neither side. The table gives each benchmark's best time in nanoseconds (a call's,
# where the benchmark counts its calls as items, else an iteration's; CPU time, unless
# the benchmark times itself), and this tree's time over COMMIT's: above 1 is slower.
# BENCH_FILTER, a regular expression, runs only the benchmarks it matches.
# usage: scripts/bench-vs.sh BUILD COMMIT PROGRAM...
#        (BUILD is this tree's build folder, each PROGRAM a benchmark in BUILD/bench/)
set -eu
cd "$(dirname "$0")/.."

fail() {
  echo "make bench: $*" >&2
  exit 2
}

[ $# -ge 3 ] || fail "usage: scripts/bench-vs.sh BUILD COMMIT PROGRAM..."
build=$1
vs=$2
shift 2
rounds=${ROUNDS:-5}
filter=${BENCH_FILTER:-}
case $rounds in '' | *[!0-9]* | 0) fail "ROUNDS must be a whole number above 0, not '$rounds'" ;; esac

commit=$(git rev-parse --verify --quiet --end-of-options "$vs^{commit}") || fail "no commit '$vs' in this repository"
short=$(git rev-parse --short "$commit")

# Whether program $1 of build folder $2 has a benchmark the filter takes.
takes() {
  [ -z "$filter" ] || "$2/bench/$1" --benchmark_list_tests --benchmark_filter="$filter" 2>/dev/null | grep -q .
}

# The programs this tree runs under the filter; each must be in COMMIT's tree too.
programs=""
for p in "$@"; do
  [ -x "$build/bench/$p" ] || fail "this tree has no $build/bench/$p (is Google Benchmark installed?)"
  takes "$p" "$build" || continue
  git cat-file -e "$commit:bench/$p.cpp" 2>/dev/null || fail "$short has no benchmark $p (bench/$p.cpp)"
  programs="$programs $p"
done
[ -n "$programs" ] || fail "no benchmark matches BENCH_FILTER '$filter'"

# The commit's worktree and build, removed however the run ends. A failure's log is kept
# in this tree's build folder.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/orbiflux-bench-vs.XXXXXX")
tree="$tmp/tree"
log="$tmp/log"
kept_log="$build/bench-vs.log"
cleanup() {
  trap - EXIT INT TERM HUP
  if [ -d "$tree" ]; then git worktree remove --force "$tree" >/dev/null 2>&1 || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM
trap 'cleanup; exit 129' HUP
give_up() {
  cp "$log" "$kept_log" 2>/dev/null || true
  fail "$* (see $kept_log)"
}

echo "make bench: building$programs at $short" >&2
git worktree add --detach "$tree" "$commit" >"$log" 2>&1 || give_up "could not check $short out"
cmake -S "$tree" -B "$tmp/build" -DCMAKE_BUILD_TYPE=Release >>"$log" 2>&1 || give_up "could not configure $short"
# shellcheck disable=SC2086 # the programs are separate targets
cmake --build "$tmp/build" -j "${JOBS:-$(nproc)}" --target $programs >>"$log" 2>&1 ||
  give_up "could not build$programs at $short"

# Runs one side's program, if the filter takes any of its benchmarks: side a is this
# tree, b the commit.
run() {
  side=$1
  p=$2
  dir=$build
  [ "$side" = b ] && dir=$tmp/build
  takes "$p" "$dir" || return 0
  "$dir/bench/$p" ${filter:+"--benchmark_filter=$filter"} --benchmark_out="$tmp/$side.$p.$r.json" \
    --benchmark_out_format=json >/dev/null 2>>"$log" || {
    status=$?
    name="this tree's $p"
    [ "$side" = b ] && name="$p at $short"
    give_up "$name failed (status $status)"
  }
}

r=1
while [ "$r" -le "$rounds" ]; do
  for p in $programs; do
    echo "make bench: round $r of $rounds, $p" >&2
    if [ $((r % 2)) = 1 ]; then run a "$p" && run b "$p"; else run b "$p" && run a "$p"; fi
  done
  r=$((r + 1))
done

echo "best of $rounds rounds, run in turn; ratio: this tree's time over $short's (above 1: slower)"
# Google Benchmark's JSON has one key a line; each benchmark's best over the rounds.
for p in $programs; do
  for side in a b; do
    for f in "$tmp/$side.$p".*.json; do
      [ -f "$f" ] || continue
      echo "file $side"
      cat "$f"
    done
  done
done | awk -v this="this tree" -v that="$short" '
  function value(s) { sub(/^[^:]*: */, "", s); sub(/,$/, "", s); gsub(/"/, "", s); return s }
  function ns(v) { return time_unit == "s" ? v * 1e9 : time_unit == "ms" ? v * 1e6 : time_unit == "us" ? v * 1e3 : v }
  function shown(v, s) {
    if (v == "") return "-"
    if (v < 10) return sprintf("%.2f", v)
    if (v < 100) return sprintf("%.1f", v)
    v = sprintf("%.0f", v)
    for (s = ""; length(v) > 3; v = substr(v, 1, length(v) - 3)) s = "," substr(v, length(v) - 2) s
    return v s
  }
  $1 == "file" { side = $2; listed = 0; next }
  /"benchmarks": \[/ { listed = 1; next }
  !listed { next }
  /^ *{/ { name = ""; kind = ""; real = ""; cpu = ""; time_unit = ""; items = ""; failed = 0; next }
  /"name":/ { name = value($0) }
  /"run_type":/ { kind = value($0) }
  /"real_time":/ { real = value($0) + 0 }
  /"cpu_time":/ { cpu = value($0) + 0 }
  /"time_unit":/ { time_unit = value($0) }
  /"items_per_second":/ { items = value($0) + 0 }
  /"error_occurred":/ { failed = 1 }
  /^ *}/ && name != "" && kind == "iteration" && !failed {
    t = items > 0 ? 1e9 / items : ns(name ~ /\/(manual_time|real_time)$/ ? real : cpu)
    if (!(name in seen)) { seen[name] = 1; order[++n] = name }
    k = side SUBSEP name
    if (!(k in best) || t < best[k]) best[k] = t
    name = ""
  }
  END {
    w = length("benchmark")
    for (i = 1; i <= n; ++i) if (length(order[i]) > w) w = length(order[i])
    row = "%-" w "s  %14s  %14s  %6s%s\n"
    printf row, "benchmark", this " ns", that " ns", "ratio", ""
    for (i = 1; i <= n; ++i) {
      a = (("a" SUBSEP order[i]) in best) ? best["a" SUBSEP order[i]] : ""
      b = (("b" SUBSEP order[i]) in best) ? best["b" SUBSEP order[i]] : ""
      ratio = (a != "" && b != "" && b > 0) ? sprintf("%.2f", a / b) : "-"
      printf row, order[i], shown(a), shown(b), ratio, (ratio != "-" && ratio + 0 >= 1.05) ? "  slower" : ""
    }
  }'
