#!/usr/bin/env bash
# Which tests catch a single fault: for each patch given (default: every
# tests/faults/*.patch), in a worktree of the committed HEAD of its own,
# applies it, builds the 32-bit tree and runs (a) the simulation's budget: the
# Simulation.* tests at 96 DPI, then its 144-DPI share (the budget's first
# seeds, as scripts/test-scales.sh runs them, on a screen and in a prefix of
# the slot's made at 144 DPI, where the layout is checked at that scale, which
# the 96-DPI budget cannot do), and (b) the rest of the suite (every other
# CTest test but the Release.* ones, which check a release package these
# trees do not make). Prints a table, fault by fault, and a summary; writes
# both to build/fault-table.txt and each fault's logs to
# build/faults/logs/NAME/. The table names the part of the budget that caught
# a fault: "budget:" the tests at 96 DPI, "budget at 144 DPI:" the share.
#   bash scripts/fault-table.sh                       # every fault, and the tree without any
#   bash scripts/fault-table.sh tests/faults/07-*.patch
# A patch file starts with three lines, then the diff (git apply skips them):
#   Fault: what the edit does
#   Breaks: what a user sees, or what End Process does, with it
#   Remake: the edit told precisely enough to make again on code that moved
# and, for a fault the budget does not catch, one more:
#   Unseen: why no user can see it, nor End Process act on it (the fault is
#           then left out of the budget's count)
#   Missed: why the budget does not meet it though a user could (a gap)
# The table prints that line under each fault the budget missed, or asks for
# one; the summary counts the budget's catches among the faults with no
# Unseen line.
# JOBS faults run at once (default 3), each slot in its own worktree
# (build/faults/slot-N), build tree, Wine prefixes and servers (one at 96 DPI,
# one at 144) and virtual displays (1024x768, and 1536x1152 for the share),
# one fault after another; BUILD_JOBS (default 2) compiles at once in
# each, TEST_JOBS (default 2) tests at once. The tree without a fault runs
# too, as "none" (BASELINE=0 leaves it out): a test that fails there is not
# counted as catching anything. A failed test (the share too) is run once
# more, and only a test that fails both times counts, so a test that failed
# once under load is not taken for a catch (both runs are in the logs).
# CAMPAIGN_SEEDS=N adds (c), a campaign: N seeds (from CAMPAIGN_FIRST, default
# 20000, far from the budget's own) of CAMPAIGN_STEPS steps (default 300) of
# the End Process simulation; it catches a fault when a seed breaks an
# invariant or the program does not finish. Off by default: it takes about
# 3 s a seed.
# TABLE_ONLY=1 runs nothing: it prints the table of the faults given (default
# all) from the results of earlier runs, so one fault run again joins the rest.
set -euo pipefail
source "$(dirname "$0")/common.sh"
jobs=${JOBS:-3}
build_jobs=${BUILD_JOBS:-2}
test_jobs=${TEST_JOBS:-2}
campaign_seeds=${CAMPAIGN_SEEDS:-0}
campaign_first=${CAMPAIGN_FIRST:-20000}
campaign_steps=${CAMPAIGN_STEPS:-300}
out=$root/build/faults
logs=$out/logs
results=$out/results

patches=("$@")
[ ${#patches[@]} -gt 0 ] || patches=(tests/faults/*.patch)
for patch in "${patches[@]}"; do
  [ -f "$patch" ] || { echo "fault-table: no patch $patch" >&2; exit 2; }
done
bash scripts/setup.sh
head=$(git rev-parse HEAD)
mkdir -p "$logs" "$results"

# The queue: one fault a line, "none" first; each slot takes the next.
queue=$out/queue
: >"$queue"
[ "${BASELINE:-1}" = 0 ] || echo none >>"$queue"
for patch in "${patches[@]}"; do realpath "$patch" >>"$queue"; done
names=()
declare -A patch_of=()
[ "${BASELINE:-1}" != 0 ] || [ "${TABLE_ONLY:-0}" = 0 ] || names+=(none)
while read -r entry; do
  name=$(basename "$entry" .patch)
  names+=("$name")
  patch_of[$name]=$entry
  [ "${TABLE_ONLY:-0}" != 0 ] || rm -rf "${logs:?}/$name" "$results/$name"
done <"$queue"
[ "${TABLE_ONLY:-0}" = 0 ] || : >"$queue"

# next_fault: prints the next entry and takes it off the queue; nothing once empty.
next_fault() {
  (
    flock 8
    head -n 1 "$queue"
    sed -i 1d "$queue"
  ) 8>"$queue.lock"
}

# failed_tests LOG: the names of the tests CTest listed as failed.
failed_tests() {
  awk '/The following tests FAILED:/ {on = 1; next} on && /^[ \t]+[0-9]+ - / {print $3}' "$1" | sort -u
}

# run_tests NAME LOG CTEST-ARGUMENTS...: runs the tests, then the failed ones
# once more; prints the tests that failed both times, "none" when none did,
# "error" when CTest ran no test.
run_tests() {
  local name=$1 log=$2
  shift 2
  ctest --preset i686 --output-on-failure "$@" >"$log" 2>&1 || true
  local first
  first=$(failed_tests "$log")
  if [ -z "$first" ] && ! grep -q 'tests passed' "$log"; then
    echo error
    return
  fi
  if [ -z "$first" ]; then
    echo none
    return
  fi
  ctest --preset i686 --output-on-failure --rerun-failed >"$log.again" 2>&1 || true
  local again
  again=$(failed_tests "$log.again")
  local both
  both=$(comm -12 <(echo "$first") <(echo "$again") | tr '\n' ' ')
  echo "${both:-none}"
}

# run_campaign LOG: the campaign's seeds in one program; prints the seeds that
# broke an invariant, "none", or where the program stopped.
run_campaign() {
  local log=$1
  OSTREVANE_SIMULATION_SEED=$campaign_first OSTREVANE_SIMULATION_SEEDS=$campaign_seeds \
    OSTREVANE_SIMULATION_STEPS=$campaign_steps OSTREVANE_SIMULATION_PROGRESS=1 \
    timeout $(( 60 + 20 * campaign_seeds )) wine build/i686/bin/simulation_tests.exe \
    --gtest_filter=Simulation.EndProcessEndsTheHighlightedOrNothing </dev/null 2>&1 | tr -d '\r' >"$log" || true
  local violated
  violated=$(awk '/^progress:.*violated/ {sub(",", "", $3); printf "seed-%s ", $3}' "$log")
  if ! grep -q '^simulation:' "$log"; then
    local last
    last=$(awk '/^progress: seed/ {n = $3 + 0} END {print n}' "$log")
    echo "${violated}stopped-after-seed-${last:-none}"
  else
    echo "${violated:-none}"
  fi
}

# run_share_once LOG: the 144-DPI share in the prefix and on the display of
# WINEPREFIX and DISPLAY; fails unless its test passed.
run_share_once() {
  local log=$1 status
  simulation_share_at_144 timeout 900 </dev/null 2>&1 | tr -d '\r' >"$log" && status=0 || status=$?
  [ "$status" -eq 0 ] && grep -q '^\[  PASSED  \] 1 test' "$log"
}

# run_share LOG: the budget's 144-DPI share, in the slot's prefix made at that
# scale, on its screen, with a Wine server of its own; prints the test when it
# failed twice, "none" when it did not, "error" when the program never started.
run_share() {
  local log=$1 verdict
  (
    export WINEPREFIX=$share_prefix OSTREVANE_WINEPREFIX=$share_prefix DISPLAY=$share_display
    restart_wine_server 144 >>"${log%/*}/wine.log" 2>&1
    if run_share_once "$log"; then
      verdict=none
    elif ! grep -q '^\[==========\] Running' "$log"; then
      verdict=error
    elif run_share_once "$log.again"; then
      verdict=none
    else
      verdict=Simulation.EndProcessEndsTheHighlightedOrNothing
    fi
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    echo "$verdict"
  )
}

# restart_wine_server [DPI]: one persistent server in the slot's prefix (made
# with that display scale, if given), started afresh for each fault, so
# nothing a fault left running reaches the next.
restart_wine_server() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  "$root/cmake/wine-prefix.sh" "$WINEPREFIX" win64 ${1:-}
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

# run_slot N: a worktree, a display and a prefix of its own; faults from the
# queue until it is empty.
run_slot() {
  local slot=$1 tree=$out/slot-$1
  if [ ! -e "$tree/.git" ]; then
    rm -rf "$tree"
    git worktree add --detach --force "$tree" "$head" >/dev/null 2>&1
  fi
  local n=$(( 100 + (BASHPID + 97 * slot) % 400 ))
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 "${OSTREVANE_SCREEN:-1024x768x24}" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  # The share's screen, as scripts/test-scales.sh has it: 1024x768 at 96 DPI's
  # size, at 144 DPI's density.
  local m=$((n + 1))
  while [ -e "/tmp/.X$m-lock" ] || [ -e "/tmp/.X11-unix/X$m" ]; do m=$((m + 1)); done
  Xvfb ":$m" -screen 0 1536x1152x24 -nolisten tcp >/dev/null 2>&1 &
  share_xvfb_pid=$!
  share_display=":$m"
  for _ in $(seq 50); do DISPLAY=$share_display xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  share_prefix=$tree/build/i686/wineprefix-dpi144
  export WINEPREFIX=$tree/build/i686/wineprefix WINEDEBUG=-all
  export OSTREVANE_WINEPREFIX=$WINEPREFIX
  trap 'wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true
        WINEPREFIX=$share_prefix wineserver -k 2>/dev/null || true
        kill $xvfb_pid $share_xvfb_pid 2>/dev/null || true' EXIT
  local entry
  while entry=$(next_fault) && [ -n "$entry" ]; do
    local name
    name=$(basename "$entry" .patch)
    local log=$logs/$name result=$results/$name started=$SECONDS
    mkdir -p "$log"
    # Only the files that differ are written, so the tree rebuilds what the
    # last fault changed and what this one changes.
    git -C "$tree" reset -q --hard "$head"
    git -C "$tree" clean -qfd -e build
    local applied=yes built=yes budget=- share=- suite=- campaign=-
    if [ "$entry" != none ] && ! git -C "$tree" apply --whitespace=nowarn "$entry" >"$log/apply.log" 2>&1; then
      applied=no
    fi
    if [ "$applied" = yes ]; then
      if ! (cd "$tree" && cmake --preset i686 >/dev/null && cmake --build --preset i686 -j "$build_jobs") \
           >"$log/build.log" 2>&1; then
        built=no
      fi
    fi
    if [ "$applied" = yes ] && [ "$built" = yes ]; then
      restart_wine_server >"$log/wine.log" 2>&1
      budget=$(cd "$tree" && run_tests "$name" "$log/budget.log" -R '^Simulation\.')
      share=$(cd "$tree" && run_share "$log/share-144.log")
      restart_wine_server >>"$log/wine.log" 2>&1
      suite=$(cd "$tree" && run_tests "$name" "$log/suite.log" -E '^(Simulation|Release)\.' -j "$test_jobs")
      if [ "$campaign_seeds" -gt 0 ]; then
        restart_wine_server >>"$log/wine.log" 2>&1
        campaign=$(cd "$tree" && run_campaign "$log/campaign.log")
      fi
    fi
    {
      echo "applied=$applied"
      echo "built=$built"
      echo "budget=$budget"
      echo "share=$share"
      echo "suite=$suite"
      echo "campaign=$campaign"
      echo "seconds=$(( SECONDS - started ))"
    } >"$result"
    echo "fault-table: slot $slot: $name: applied $applied, built $built, budget: $budget; at 144 DPI: $share; suite: $suite; campaign: $campaign ($(( SECONDS - started )) s)" >&2
  done
}

started=$SECONDS
slots=()
[ "${TABLE_ONLY:-0}" = 0 ] || jobs=0
for slot in $(seq 0 $(( jobs - 1 ))); do
  run_slot "$slot" &
  slots+=($!)
  # Each slot's first build is a whole one; staggered, they do not all compile GoogleTest at once.
  sleep 20
done
[ ${#slots[@]} -eq 0 ] || wait "${slots[@]}" || true

# field NAME KEY: one value of a fault's result.
field() { sed -n "s/^$2=//p" "$results/$1" 2>/dev/null; }
# A test, or a campaign's seed, failing without any fault counts for no fault;
# the share's test, named as the budget's, against the share's own baseline.
baseline_failed=" $(field none budget) $(field none suite) $(field none campaign) "
baseline_share=" $(field none share) "
# caught TESTS [BASELINE]: the tests that failed, less those that fail without a fault.
caught() {
  local t kept=() baseline=${2:-$baseline_failed}
  for t in $1; do
    case "$t" in none|error|-) continue ;; esac
    [[ "$baseline" == *" $t "* ]] || kept+=("$t")
  done
  echo "${kept[*]:-}"
}
verdict() { [ -n "$1" ] && echo caught || echo missed; }
# header NAME KEY: one of the lines a fault's patch opens with.
header() {
  local patch=${patch_of[$1]:-}
  [ -n "$patch" ] && [ -f "$patch" ] || return 0
  sed -n "/^diff --git /q; s/^$2: //p" "$patch" | head -n 1
}

{
  echo "Fault table: HEAD $head, $(date -u '+%Y-%m-%d %H:%M UTC'), $(( SECONDS - started )) s, ${JOBS:-3} at once"
  if [ "$campaign_seeds" -gt 0 ]; then
    echo "campaign: seeds $campaign_first to $(( campaign_first + campaign_seeds - 1 )), $campaign_steps steps each"
    printf '%-40s %-7s %-7s %-8s %s\n' fault budget suite campaign "what caught it (tests failed twice; seeds)"
  else
    printf '%-40s %-7s %-7s %s\n' fault budget suite "tests that caught it (failed twice)"
  fi
  total=0 applied_n=0 seen_n=0 seen_by_budget=0 by_budget=0 by_suite=0 by_campaign=0 campaign_run=0 by_any=0 by_none=0
  for name in "${names[@]}"; do
    if [ ! -f "$results/$name" ]; then
      printf '%-40s %s\n' "$name" "(did not finish)"
      continue
    fi
    if [ "$name" = none ]; then
      printf '%-40s %s\n' "(no fault)" "failing without a fault: $baseline_failed; at 144 DPI: $baseline_share"
      continue
    fi
    total=$((total + 1))
    if [ "$(field "$name" applied)" != yes ]; then
      printf '%-40s %s\n' "$name" "(patch does not apply: re-make it from its Remake line)"
      continue
    fi
    if [ "$(field "$name" built)" != yes ]; then
      printf '%-40s %s\n' "$name" "(does not build: see build/faults/logs/$name/build.log)"
      continue
    fi
    applied_n=$((applied_n + 1))
    b96=$(caught "$(field "$name" budget)")
    b144=$(caught "$(field "$name" share)" "$baseline_share")
    b="$b96$b144"
    s=$(caught "$(field "$name" suite)")
    c=$(caught "$(field "$name" campaign)")
    # Many seeds: how many, and the first few to replay.
    set -- $c
    [ $# -le 3 ] || c="$# seeds, first $1 $2 $3"
    [ -z "$b" ] || by_budget=$((by_budget + 1))
    [ -z "$s" ] || by_suite=$((by_suite + 1))
    [ -z "$c" ] || by_campaign=$((by_campaign + 1))
    ran=$(field "$name" campaign)
    [ -z "$ran" ] || [ "$ran" = - ] || campaign_run=$((campaign_run + 1))
    if [ -n "$b$s$c" ]; then by_any=$((by_any + 1)); else by_none=$((by_none + 1)); fi
    unseen=$(header "$name" Unseen)
    if [ -z "$unseen" ]; then
      seen_n=$((seen_n + 1))
      [ -z "$b" ] || seen_by_budget=$((seen_by_budget + 1))
    fi
    what="${b96:+budget: $b96}${b96:+${b144:+; }}${b144:+budget at 144 DPI: $b144}"
    what="$what${what:+${s:+; }}${s:+suite: $s}"
    if [ "$campaign_seeds" -gt 0 ]; then
      what="$what${what:+${c:+; }}${c:+campaign: $c}"
      ran=$(field "$name" campaign)
      printf '%-40s %-7s %-7s %-8s %s\n' "$name" "$(verdict "$b")" "$(verdict "$s")" \
        "$([ -n "$ran" ] && [ "$ran" != - ] && verdict "$c" || echo -)" "$what"
    else
      printf '%-40s %-7s %-7s %s\n' "$name" "$(verdict "$b")" "$(verdict "$s")" "$what"
    fi
    # Why the budget missed it, as the patch says; a miss with no reason is a gap to look at.
    if [ -z "$b" ]; then
      if [ -n "$unseen" ]; then
        why="cannot be seen: $unseen"
      else
        why=$(header "$name" Missed)
        why=${why:+a gap: $why}
      fi
      printf '%-40s %s\n' "" "budget missed: ${why:-no Unseen: or Missed: line in the patch: say why}"
    fi
  done
  echo "faults: $total, run: $applied_n; caught by the budget: $by_budget, by the rest of the suite: $by_suite," \
       "$([ "$campaign_seeds" -gt 0 ] && echo "by the campaign: $by_campaign of the $campaign_run it ran on, ")by any: $by_any, by none: $by_none"
  echo "faults a user or End Process would meet (no Unseen line): $seen_n, caught by the budget: $seen_by_budget"
} | tee "$root/build/fault-table.txt"
