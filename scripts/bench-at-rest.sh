#!/usr/bin/env bash
# The shipped program, measured: the release exe (scripts/release.sh) beside
# floors built as it is (the release tree's flags, stripped), under Wine with
# IDLE_PROCESSES (default 50) extra idle processes. At rest, side by side:
# Ostrevane.exe shown, Ostrevane.exe minimised, the floor program (one
# snapshot walk a second, nothing else) and no program at all (KINDS picks
# some of them), each alone for windows of WINDOW_SECONDS (default 20), in
# turn, ROUNDS times (default 2). Reports the CPU of the program's own process
# and of the Wine server over each window, and peak resident memory; then
# start-up beside the start-up floor (the same window tree, one walk) bare and
# showing the paths of the rows in view, at 96 and at 144 DPI, in alternating
# runs; resident memory at rest beside the start-up floor's, by mapping; and a
# restore after a minute minimised. Each figure with a target says whether it
# holds or misses. Writes build/bench-at-rest.txt.
set -euo pipefail
source "$(dirname "$0")/common.sh"
window_seconds=${WINDOW_SECONDS:-20}
rounds=${ROUNDS:-2}
idle_processes=${IDLE_PROCESSES:-50}
kinds=${KINDS:-shown minimised floor none}

build_targets idle_child startup_probe window_control >/dev/null
bash scripts/release.sh >/dev/null
cmake --build --preset release -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target startup_floor floor_program >/dev/null
# The release exe and its floors, with the probes (which start what is beside them).
bin=build/bench-shipped
rm -rf "$bin"
mkdir -p "$bin"
cp build/release/bin/{Ostrevane,startup_floor,floor_program}.exe build/i686/bin/{idle_child,startup_probe,window_control}.exe "$bin/"
start_wine_session virtual
# The server again, now writing its request trace to a file: a program started
# with WINEDEBUG=+server has each of its requests traced there.
trace=build/bench-at-rest.trace
wineserver -k; wineserver -w
wineserver -p 2>"$trace"
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
ticks=$(getconf CLK_TCK)

idle_pids=()
for _ in $(seq "$idle_processes"); do
  wine "$bin/idle_child.exe" --quiet </dev/null >/dev/null 2>&1 &
  idle_pids+=($!)
done
sleep $(( 3 + idle_processes / 50 ))

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# This prefix's server: other prefixes may have servers of their own running.
server_pid=
for candidate in $(pgrep -x wineserver64; pgrep -x wineserver); do
  if { tr '\0' '\n' <"/proc/$candidate/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then server_pid=$candidate; fi
done
[ -n "$server_pid" ] || { echo "no Wine server found for $WINEPREFIX" >&2; exit 1; }

# measure KIND: one window; prints "KIND own-ticks server-ticks peak-KiB
# requests", the last being the requests the program made of the Wine server
# during the window, counted in the server's trace.
measure() {
  local kind=$1 exe pid=0 before=0 after=0 peak=0 server_before server_after requests_before=0 requests_after=0
  case $kind in
    shown | minimised) exe=$bin/Ostrevane.exe ;;
    floor) exe=$bin/floor_program.exe ;;
    none) exe= ;;
  esac
  if [ -n "$exe" ]; then
    # (With its standard error on /dev/null, Wine here traces nothing.)
    WINEDEBUG=+server wine "$exe" </dev/null >/dev/null 2>"$trace.client" &
    # The program's own process: wine becomes it, keeping the identifier.
    pid=$!
    sleep 3
    if [ "$kind" = minimised ]; then wine "$bin/window_control.exe" minimise </dev/null >/dev/null 2>&1; sleep 1; fi
    before=$(cpu_ticks "$pid")
    requests_before=$(wc -l <"$trace")
  fi
  server_before=$(cpu_ticks "$server_pid")
  sleep "$window_seconds"
  server_after=$(cpu_ticks "$server_pid")
  if [ -n "$exe" ]; then
    after=$(cpu_ticks "$pid")
    requests_after=$(wc -l <"$trace")
    peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
    kill "$pid"; wait "$pid" 2>/dev/null || true; sleep 1
  else
    sleep 4 # the same pause as the others, so every window sees the same server
  fi
  echo "$kind $(( after - before )) $(( server_after - server_before )) $peak $(( requests_after - requests_before ))"
}

# resident PID: "TOTAL-KiB" then "KiB NAME" a mapping name (a file's base
# name, or [heap], [stack], anonymous), from the process's smaps.
resident() {
  awk '/^[0-9a-f]+-[0-9a-f]+ / { name = (NF >= 6 ? $6 : "anonymous"); sub(/.*\//, "", name) }
       /^Rss:/ { rss[name] += $2; total += $2 }
       END { print total; for (n in rss) print rss[n], n }' "/proc/$1/smaps"
}

# resident_at_rest: the release exe and the start-up floor that shows the same
# cells, each alone, ten seconds after start; their resident memory, and the
# eight mappings that differ most between the two.
resident_at_rest() {
  local pid what status
  for what in program floor; do
    if [ "$what" = program ]; then
      wine "$bin/Ostrevane.exe" </dev/null >/dev/null 2>&1 &
    else
      wine "$bin/startup_floor.exe" --paths </dev/null >/dev/null 2>&1 &
    fi
    pid=$!
    sleep 10
    if ! resident "$pid" >"$trace.$what-rss" 2>/dev/null; then
      wait "$pid" && status=0 || status=$?
      echo "resident memory: the $what ended (exit $status) before it was read"
      return 0
    fi
    kill "$pid"; wait "$pid" 2>/dev/null || true; sleep 1
  done
  echo "Resident memory at rest, 10 s after start: the release exe $(head -n1 "$trace.program-rss") KiB," \
       "the start-up floor with paths $(head -n1 "$trace.floor-rss") KiB;" \
       "difference $(( $(head -n1 "$trace.program-rss") - $(head -n1 "$trace.floor-rss") )) KiB, of which (KiB, program against floor):"
  LC_ALL=C join -a1 -a2 -e 0 -o 0,1.1,2.1 -1 2 -2 2 <(tail -n +2 "$trace.program-rss" | LC_ALL=C sort -k2,2) \
    <(tail -n +2 "$trace.floor-rss" | LC_ALL=C sort -k2,2) |
    awk '{ d = $2 - $3; printf "%d  %-28s %+7d (%d against %d)\n", (d < 0 ? -d : d), $1, d, $2, $3 }' |
    sort -k1,1nr | head -n 8 | sed 's/^[0-9]*//'
}

results=()
for _ in $(seq "$rounds"); do
  for kind in $kinds; do results+=("$(measure $kind)"); done
done

seconds() { echo "scale=3; $1 / $ticks" | bc -l; }
ratio() { echo "scale=3; $1 / ($2 + ($2 == 0))" | bc -l; }
# Ticks and requests by kind and round (1, 2, ...), and by kind over all rounds
# ("all"); a kind not measured counts 0.
declare -A own server requests
for kind in shown minimised floor none; do
  for round in all $(seq "$rounds"); do own[$kind,$round]=0 server[$kind,$round]=0 requests[$kind,$round]=0; done
done
declare -A rounds_seen
for r in "${results[@]}"; do
  read -r kind own_ticks server_ticks _ request_count <<<"$r"
  round=$(( ${rounds_seen[$kind]:-0} + 1 ))
  rounds_seen[$kind]=$round
  for key in "$kind,$round" "$kind,all"; do
    own[$key]=$(( ${own[$key]} + own_ticks ))
    server[$key]=$(( ${server[$key]} + server_ticks ))
    requests[$key]=$(( ${requests[$key]} + request_count ))
  done
done

# The machine's noise, in ticks: each CPU reading may be a tick off, and the
# Wine server's own work with no program varies from round to round.
idle_server=()
for round in $(seq "$rounds"); do idle_server+=("${server[none,$round]}"); done
idle_spread=$(( $(printf '%s\n' "${idle_server[@]}" | sort -n | tail -n 1) - $(printf '%s\n' "${idle_server[@]}" | sort -n | head -n 1) ))

# The figures, each for one round or for "all": "NUMERATOR DENOMINATOR NOISE",
# the noise being how far either may be off.
shown_cpu() {
  echo $(( ${own[shown,$1]} + ${server[shown,$1]} )) $(( ${own[floor,$1]} + ${server[floor,$1]} )) \
    $(( $(over "$1") * (2 + idle_spread) ))
}
minimised_own_cpu() { echo "${own[minimised,$1]}" "${own[floor,$1]}" "$(over "$1")"; }
minimised_server_cpu() {
  echo $(( ${server[minimised,$1]} - ${server[none,$1]} )) $(( ${server[floor,$1]} - ${server[none,$1]} )) \
    $(( $(over "$1") * (2 + idle_spread) ))
}
minimised_requests() { echo "${requests[minimised,$1]}" "${requests[floor,$1]}" 0; }
# over ROUND: how many rounds the figure adds up.
over() { if [ "$1" = all ]; then echo "$rounds"; else echo 1; fi; }

# spread VALUE...: "LOWEST to HIGHEST" of the values.
spread() {
  local sorted
  sorted=($(printf '%s\n' "$@" | sort -g))
  echo "${sorted[0]} to ${sorted[-1]}"
}
decimal() { printf '%.3f' "$1"; }
at_most() { [ "$(echo "$1 <= $2" | bc)" = 1 ]; }

# judge LABEL FIGURE [TARGET]: the ratio over all rounds, the spread of the
# rounds' own and, given a target (at most), whether it holds; "within the
# noise" when the ratio's numerator and denominator, each moved by the noise,
# could give the other verdict.
judge() {
  local label=$1 figure=$2 target=${3:-} num den noise value round values=() low high note verdict
  read -r num den noise <<<"$($figure all)"
  value=$(decimal "$(ratio "$num" "$den")")
  for round in $(seq "$rounds"); do values+=("$(decimal "$(ratio $($figure "$round" | cut -d' ' -f1-2))")"); done
  note="rounds $(spread "${values[@]}")"
  [ "$rounds" -gt 1 ] || note="one round"
  if [ "$noise" -gt 0 ]; then
    low=$(decimal "$(ratio $(( num > noise ? num - noise : 0 )) $(( den + noise )))")
    if [ $(( den - noise )) -gt 0 ]; then high=$(decimal "$(ratio $(( num + noise )) $(( den - noise )))"); else high=; fi
    note="$note; with the noise $low to ${high:-no bound}"
  fi
  if [ -z "$target" ]; then
    echo "$label: $value ($note; no target)"
    return
  fi
  if at_most "$value" "$target"; then verdict=holds; else verdict=misses; fi
  if [ "$noise" -gt 0 ] && at_most "$low" "$target" && { [ -z "$high" ] || ! at_most "$high" "$target"; }; then
    verdict="$verdict, within the noise"
  fi
  echo "$label: $value, target at most $(decimal "$target"): $verdict ($note)"
}

{
  echo "At rest, ${window_seconds}-second windows, $rounds rounds, $idle_processes extra idle processes (CPU seconds; peak RSS KiB)"
  printf '%-12s %10s %12s %14s %16s\n' window own wineserver "peak RSS KiB" "server requests"
  for r in "${results[@]}"; do
    set -- $r
    printf '%-12s %10.2f %12.2f %14s %16s\n' "$1" "$(seconds "$2")" "$(seconds "$3")" "$4" "$5"
  done
  echo "the machine's noise: CPU is read in ticks of $(decimal "$(seconds 1)") s; the Wine server with no program takes $(spread $(for t in "${idle_server[@]}"; do decimal "$(seconds "$t")"; echo; done)) s a window"
  case " $kinds " in *" shown "*)
    judge "shown, program + server / floor + server" shown_cpu ;;
  esac
  judge "minimised, own CPU / floor's own CPU" minimised_own_cpu 0.1
  judge "minimised, server CPU above no program / floor's" minimised_server_cpu 0.1
  judge "minimised, server requests / floor's (${requests[minimised,all]} against ${requests[floor,all]})" minimised_requests
  echo
  wine "$bin/startup_probe.exe" 7 </dev/null 2>/dev/null | tr -d '\r'
  # Start-up again at 144 DPI, in a prefix and a display of its own.
  OSTREVANE_SCREEN=1536x1152x24 bash -c 'source scripts/common.sh
    start_wine_session virtual "$root/build/i686/wineprefix-dpi144" win64 144
    wine build/bench-shipped/startup_probe.exe 7 </dev/null 2>/dev/null' </dev/null | tr -d '\r' |
    sed -n 's/^program: /program at 144 DPI: /p; /^start-up floor\|^program.s first row/p'
  echo
  resident_at_rest
  echo
  wine "$bin/Ostrevane.exe" </dev/null >/dev/null 2>&1 &
  program_pid=$!
  sleep 3
  wine "$bin/window_control.exe" restore-after 60 </dev/null 2>/dev/null | tr -d '\r' || echo "restore check FAILED"
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
} | tee build/bench-at-rest.txt
kill "${idle_pids[@]}" 2>/dev/null || true
wait "${idle_pids[@]}" 2>/dev/null || true
rm -f "$trace" "$trace.client" "$trace.program-rss" "$trace.floor-rss"
