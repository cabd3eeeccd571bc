#!/usr/bin/env bash
# A long campaign of the End Process simulation: SEEDS seeds (default 4000) of
# STEPS steps (default 300) from FIRST_SEED (default 1000), split over JOBS
# programs at once (default: the cores). Writes the steps, seeds and every
# violation found to build/simulation-campaign.txt; exits non-zero on any.
# With SEED set, replays that one seed alone and prints its run.
set -euo pipefail
source "$(dirname "$0")/common.sh"
seeds=${SEEDS:-4000}
steps=${STEPS:-300}
first=${FIRST_SEED:-1000}
jobs=${JOBS:-$(nproc)}

build_targets simulation_tests >/dev/null
# A prefix of its own: a test run starting meanwhile stops the server of the
# build tree's prefix, and every program in it.
start_wine_session virtual "$root/build/i686/wineprefix-simulation"
if [ -n "${SEED:-}" ]; then
  OSTREVANE_SIMULATION_SEED=$SEED OSTREVANE_SIMULATION_STEPS=$steps \
    wine build/i686/bin/simulation_tests.exe </dev/null 2>&1 | tr -d '\r'
  exit "${PIPESTATUS[0]}"
fi
out=build/simulation-campaign
mkdir -p "$out"
rm -f "$out"/part-*.log
started=$SECONDS
per_job=$(( (seeds + jobs - 1) / jobs ))
parts=()
for job in $(seq 0 $(( jobs - 1 ))); do
  from=$(( first + job * per_job ))
  count=$(( per_job < seeds - job * per_job ? per_job : seeds - job * per_job ))
  [ "$count" -gt 0 ] || continue
  OSTREVANE_SIMULATION_SEED=$from OSTREVANE_SIMULATION_SEEDS=$count OSTREVANE_SIMULATION_STEPS=$steps \
    wine build/i686/bin/simulation_tests.exe </dev/null 2>&1 | tr -d '\r' >"$out/part-$job.log" &
  parts+=($!)
done
# The parts only: the virtual display runs in the background too.
wait "${parts[@]}" || true

# A part that crashed (a trap in the fault-trapping build, say) prints no summary.
crashed=0
for part in "$out"/part-*.log; do
  grep -q '^simulation:' "$part" || { echo "no summary in $part: the program did not finish" >&2; crashed=1; }
done
total_steps=$(grep -ah '^simulation:' "$out"/part-*.log | awk '{s += $6} END {print s + 0}')
violations=$(grep -ah '^simulation:' "$out"/part-*.log | awk '{v += $8} END {print v + 0}')
{
  echo "End Process simulation campaign: seeds $first to $(( first + seeds - 1 )), $steps steps each, $jobs at once"
  echo "steps run: $total_steps"
  echo "violations: $violations"
  echo "time: $(( SECONDS - started )) s"
  grep -ah -A3 '^seed [0-9]*, step' "$out"/part-*.log || true
} | tee build/simulation-campaign.txt
[ "$violations" -eq 0 ] && [ "$crashed" -eq 0 ]
