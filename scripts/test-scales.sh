#!/usr/bin/env bash
# Runs the display-scale tests of the 32-bit build (built already) on the
# screens of the table below, each in a prefix of its own made once with its
# scale, side by side; the 96-DPI run on 1024x768 is part of every test shape.
# On the 144-DPI screen a share of the End Process simulation's seeds runs
# too, and must check the layout there (every child's rectangle).
# Each run's output goes to build/tests-scale-NAME.log; prints one verdict line
# a screen and exits non-zero on any failure.
# Usage: test-scales.sh [DPI...]: only the screens at those scales.
set -euo pipefail
source "$(dirname "$0")/common.sh"

# DPI, screen and the taskbar's height at the bottom (0: none). The first
# three are the 1024x768 screen at a higher density, where the 96-DPI window
# fits at every scale; the last two are common laptop and desktop settings,
# 125 % and 175 %, whose work area is too short for the scaled window.
screens=(
  "120 1280x960 0"
  "144 1536x1152 0"
  "192 2048x1536 0"
  "120 1366x768 50"
  "168 1920x1080 40"
)
wanted=${*:-}

# run_screen DPI SIZE TASKBAR: the scale tests on a virtual display of that
# size whose work area leaves the taskbar out. -noreset keeps the root
# window's _NET_WORKAREA, from which Wine takes the work area, when the last
# client goes.
run_screen() {
  local dpi=$1 size=$2 taskbar=$3 prefix=$root/build/i686/wineprefix-dpi$1
  [ "$taskbar" -eq 0 ] || prefix=$prefix-$size
  local width=${size%x*} height=${size#*x}
  local n=$(( 100 + BASHPID % 400 ))
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  # Until start_wine_session sets its own, which stops this display too.
  trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
  export DISPLAY=":$n"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, $width, $(( height - taskbar ))"
  # Uses the display above, and stops it with the Wine server at the end.
  start_wine_session "" "$prefix" win64 "$dpi"
  wine build/i686/bin/scale_tests.exe
  if [ "$dpi" -eq 144 ] && [ "$taskbar" -eq 0 ]; then
    # The first seeds of the simulation's budget, on this screen.
    simulation_share_at_144
  fi
}

pids=()
names=()
for screen in "${screens[@]}"; do
  read -r dpi size taskbar <<<"$screen"
  if [ -n "$wanted" ] && ! [[ " $wanted " == *" $dpi "* ]]; then continue; fi
  name=$dpi
  [ "$taskbar" -eq 0 ] || name=$dpi-$size
  (run_screen "$dpi" "$size" "$taskbar") </dev/null >"build/tests-scale-$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done
[ ${#pids[@]} -gt 0 ] || { echo "no screen at DPI $wanted; the table: ${screens[*]}" >&2; exit 2; }
failed=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  passed=$(tr -d '\r' <"build/tests-scale-$name.log" | grep -E '^\[  PASSED  \]' | paste -sd ' ' - || true)
  label="scale ${name%%-*} DPI"
  [ "$name" = "${name%%-*}" ] || label="$label on ${name#*-}"
  if [ "$status" -eq 0 ] && [ -n "$passed" ]; then
    echo "$label: $passed"
  else
    echo "$label: FAILED (exit code $status), build/tests-scale-$name.log:"
    tr -d '\r' <"build/tests-scale-$name.log" | grep -E 'Failure|FAILED|Which is|Expected|work area' | head -40
    failed=1
  fi
done
exit "$failed"
