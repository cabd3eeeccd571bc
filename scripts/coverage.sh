#!/usr/bin/env bash
# What the simulation's budget (the Simulation.* CTest tests, alone) takes of
# process/, ui/ and app/: builds the i686-coverage tree (unoptimised, with
# gcov's counters, in build/i686-coverage with its own Wine prefix), runs the
# budget there with the counters zeroed, and prints the lines run and the
# branches taken per file, per folder and in all, each branch not taken
# (file:line) and each run of lines never run; into build/coverage.txt too.
#   bash scripts/coverage.sh
#   TESTS='^Simulation\.EndProcess' bash scripts/coverage.sh   # other tests (a CTest -R pattern)
# The test programs run under Wine write their counts beside the objects:
# the objects' absolute Linux paths reach them through Wine's drive Z:, so no
# GCOV_PREFIX is needed. The MinGW gcov reads them.
set -euo pipefail
source "$(dirname "$0")/common.sh"
tests=${TESTS:-'^Simulation\.'}
tree=build/i686-coverage

command -v python3 >/dev/null || {
  echo "coverage: python3 is needed to merge gcov's data (apt-get install python3)" >&2
  exit 2
}
build_preset i686-coverage >/dev/null
# Counts add up from run to run: each run starts from none.
find "$tree" -name '*.gcda' -delete
start_wine_session virtual "$root/$tree/wineprefix"
# One at a time: the programs add their counts to the same files as they end.
ctest --preset i686-coverage -R "$tests" -j 1 | tee build/coverage-tests.log
stop_wine_session
{
  echo "Coverage: CTest tests matching $tests, HEAD $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- process ui app || echo ' with changes'), unoptimised build"
  python3 scripts/coverage_report.py "$tree" "$root" "${MINGW_GCOV:-i686-w64-mingw32-gcov}" process ui app
} | tee build/coverage.txt
