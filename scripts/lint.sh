#!/bin/sh
# Static analysis of our own code (every folder of ours but web/, scripts/ and packaging/)
# with clang-tidy and cppcheck, each file with the flags of a configured build's compile
# database (build-asan unless named). Any finding fails the run.
set -eu
cd "$(dirname "$0")/.."
db=${1:-build-asan}
if [ ! -f "$db/compile_commands.json" ]; then
  echo "orbiflux: $db/compile_commands.json is missing: configure that build first (make test-asan)" >&2
  exit 1
fi
jobs=$(nproc 2>/dev/null || echo 2)
ours="$(pwd)/(ORBIFLUX|include|device|common|showtime|player|cli|render|tests|bench|fuzz)/"

# The checks and the reasons for those left out are in .clang-tidy.
echo "clang-tidy on $db:"
run-clang-tidy -p "$db" -quiet -j "$jobs" "$ours" >"$db/clang-tidy.log" 2>&1 || {
  grep -v '^clang-tidy' "$db/clang-tidy.log" >&2
  echo "orbiflux: clang-tidy found the faults above (checks in .clang-tidy)" >&2
  exit 1
}

# cppcheck's style class is taken without three of its ids: useStlAlgorithm (a matter of
# taste in loops this short), shadowFunction (the show's locals share their short names
# with the interface's calls by design) and constParameterCallback (Google Benchmark
# fixes the signature of its functions). Findings in system headers are not ours.
echo "cppcheck on $db:"
cppcheck --project="$db/compile_commands.json" --std=c++20 --library=googletest -j "$jobs" --quiet \
  --enable=warning,style,performance,portability --inline-suppr --error-exitcode=1 \
  --suppress='*:/usr/*' --suppress=useStlAlgorithm --suppress=shadowFunction --suppress=constParameterCallback
echo "lint: clean"
