#!/usr/bin/env bash
# At rest, side by side: Ostrevane.exe against a floor program that only takes
# and walks one process snapshot a second, each alone for 20-second windows,
# A B A B, under Wine with 50 extra idle processes. Reports the CPU of the
# program's process plus the Wine server's over each window, and the
# program's peak resident memory. Writes build/bench-at-rest.txt.
set -euo pipefail
source "$(dirname "$0")/common.sh"
window_seconds=${WINDOW_SECONDS:-20}

build_targets Ostrevane floor_program idle_child >/dev/null
start_wine_session virtual
bin=build/i686/bin
ticks=$(getconf CLK_TCK)

for _ in $(seq 50); do wine "$bin/idle_child.exe" --quiet </dev/null >/dev/null 2>&1 & done
sleep 3

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
server_pid=$(pgrep -n -x wineserver64 || pgrep -n -x wineserver)

measure() {
  local exe=$1 name pid before server_before after server_after peak
  name=$(basename "$exe")
  wine "$exe" </dev/null >/dev/null 2>&1 &
  sleep 3
  pid=$(pgrep -n -f "$name")
  before=$(cpu_ticks "$pid"); server_before=$(cpu_ticks "$server_pid")
  sleep "$window_seconds"
  after=$(cpu_ticks "$pid"); server_after=$(cpu_ticks "$server_pid")
  peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
  kill "$pid"; sleep 1
  echo "$name $(( after - before )) $(( server_after - server_before )) $peak"
}

results=()
for round in A B A B; do
  if [ $round = A ]; then results+=("$(measure "$bin/Ostrevane.exe")"); else results+=("$(measure "$bin/floor_program.exe")"); fi
done

{
  echo "At rest, ${window_seconds}-second windows, 50 extra idle processes (CPU seconds)"
  printf '%-20s %10s %10s %10s %14s\n' program own wineserver total "peak RSS KiB"
  for r in "${results[@]}"; do
    set -- $r
    printf '%-20s %10.2f %10.2f %10.2f %14s\n' "$1" "$(echo "$2 / $ticks" | bc -l)" "$(echo "$3 / $ticks" | bc -l)" \
      "$(echo "($2 + $3) / $ticks" | bc -l)" "$4"
  done
  program_total=0; floor_total=0
  for r in "${results[@]}"; do
    set -- $r
    if [ "$1" = Ostrevane.exe ]; then program_total=$((program_total + $2 + $3)); else floor_total=$((floor_total + $2 + $3)); fi
  done
  echo "program / floor: $(echo "scale=2; $program_total / ($floor_total + (${floor_total} == 0))" | bc -l)"
} | tee build/bench-at-rest.txt
