#!/usr/bin/env bash
# A long campaign of the End Process simulation: SEEDS seeds (default 4000) of
# STEPS steps (default 300) from FIRST_SEED (default 1000), split over JOBS
# programs at once (default: the cores). Prints the steps so far, the
# violations and the rate every few seconds while it runs; writes the totals
# and every violation found to build/simulation-campaign.txt (the parts' own
# logs go to build/simulation-campaign/); exits non-zero on any.
# A seed that hangs or crashes the program ends its part: the part goes on
# from the next seed, and the seed counts as a violation.
# With SEED set, replays that one seed alone and prints its run (every event
# as it happens with TRACE=1). DPI=144 runs either at 144 DPI.
set -euo pipefail
source "$(dirname "$0")/common.sh"
seeds=${SEEDS:-4000}
steps=${STEPS:-300}
first=${FIRST_SEED:-1000}
jobs=${JOBS:-$(nproc)}

build_targets simulation_tests >/dev/null
# A prefix of its own: a test run starting meanwhile stops the server of the
# build tree's prefix, and every program in it. DPI=N runs it at that display
# scale, in a prefix made once with it, on a screen as much larger.
if [ -n "${DPI:-}" ]; then
  export OSTREVANE_SCREEN="$(( 1024 * DPI / 96 ))x$(( 768 * DPI / 96 ))x24"
  start_wine_session virtual "$root/build/i686/wineprefix-simulation-dpi$DPI" win64 "$DPI"
else
  start_wine_session virtual "$root/build/i686/wineprefix-simulation"
fi
if [ -n "${SEED:-}" ]; then
  [ -z "${TRACE:-}" ] || export OSTREVANE_SIMULATION_TRACE=1
  OSTREVANE_SIMULATION_SEED=$SEED OSTREVANE_SIMULATION_STEPS=$steps \
    wine build/i686/bin/simulation_tests.exe --gtest_filter=Simulation.EndProcessEndsTheHighlightedOrNothing \
    </dev/null 2>&1 | tr -d '\r'
  exit "${PIPESTATUS[0]}"
fi
out=build/simulation-campaign
mkdir -p "$out"
rm -f "$out"/part-*.log "$out"/part-*.log.run
started=$SECONDS

# run_part FROM COUNT LOG: the seeds one program after another, going on past
# a seed whose program did not finish.
run_part() {
  local from=$1 end=$(( $1 + $2 )) log=$3 last
  while [ "$from" -lt "$end" ]; do
    OSTREVANE_SIMULATION_SEED=$from OSTREVANE_SIMULATION_SEEDS=$(( end - from )) OSTREVANE_SIMULATION_STEPS=$steps \
      OSTREVANE_SIMULATION_PROGRESS=1 \
      wine build/i686/bin/simulation_tests.exe --gtest_filter=Simulation.EndProcessEndsTheHighlightedOrNothing \
      </dev/null 2>&1 | stdbuf -oL tr -d '\r' >"$log.run" || true
    last=$(awk '/^progress: seed/ {n = $3 + 0} END {print n}' "$log.run")
    cat "$log.run" >>"$log"
    if grep -q '^simulation:' "$log.run"; then rm -f "$log.run"; return 0; fi
    rm -f "$log.run"
    # The program ended within a seed: that seed was the one after the last reported.
    [ -n "$last" ] || last=$(( from - 1 ))
    local stuck=$(( last + 1 ))
    [ "$stuck" -ge "$from" ] || stuck=$from
    echo "progress: seed $stuck, 0 steps, violated (the program did not finish)" >>"$log"
    from=$(( stuck + 1 ))
  done
}

per_job=$(( (seeds + jobs - 1) / jobs ))
parts=()
for job in $(seq 0 $(( jobs - 1 ))); do
  from=$(( first + job * per_job ))
  count=$(( per_job < seeds - job * per_job ? per_job : seeds - job * per_job ))
  [ "$count" -gt 0 ] || continue
  : >"$out/part-$job.log"
  run_part "$from" "$count" "$out/part-$job.log" &
  parts+=($!)
done

# Progress while the parts run: the parts only, as the virtual display runs
# in the background too.
running() { local p; for p in "${parts[@]}"; do kill -0 "$p" 2>/dev/null && return 0; done; return 1; }
report() {
  local done_steps done_seeds bad elapsed=$(( SECONDS - started ))
  # awk alone: a grep that matches nothing yet fails the pipeline, and the script with it.
  done_steps=$(cat "$out"/part-*.log* | awk '/^progress:/ {s += $4} END {print s + 0}')
  done_seeds=$(cat "$out"/part-*.log* | grep -ac '^progress:' || true)
  bad=$(cat "$out"/part-*.log* | grep -ac '^progress:.*violated' || true)
  echo "simulate: ${elapsed} s, seeds $done_seeds of $seeds, steps $done_steps, violations $bad," \
       "$(( done_steps / (elapsed > 0 ? elapsed : 1) )) steps/s"
}
while running; do
  sleep 10
  report
done
wait "${parts[@]}" || true

total_steps=$(cat "$out"/part-*.log | awk '/^progress:/ {s += $4} END {print s + 0}')
violations=$(cat "$out"/part-*.log | grep -ac '^progress:.*violated' || true)
elapsed=$(( SECONDS - started ))
{
  echo "End Process simulation campaign: seeds $first to $(( first + seeds - 1 )), $steps steps each, $jobs at once"
  echo "steps run: $total_steps"
  echo "violations: $violations"
  echo "time: $elapsed s, $(( total_steps / (elapsed > 0 ? elapsed : 1) )) steps/s"
  grep -ah -A3 '^seed [0-9]*, step' "$out"/part-*.log || true
} | tee build/simulation-campaign.txt
[ "$violations" -eq 0 ]
