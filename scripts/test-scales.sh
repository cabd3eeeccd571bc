#!/usr/bin/env bash
# Runs the display-scale tests of the 32-bit build (built already) at 120, 144
# and 192 DPI, each in a prefix of its own made once with that scale, side by
# side; the 96-DPI run is part of every test shape. Each run's output goes to
# build/tests-scale-DPI.log; prints one verdict line a scale and exits non-zero
# on any failure. Usage: test-scales.sh [DPI...]
set -euo pipefail
source "$(dirname "$0")/common.sh"
dpis=${*:-120 144 192}

pids=()
for dpi in $dpis; do
  # The same screen at a higher density: the 96-DPI window fits at every scale.
  OSTREVANE_SCREEN="$(( 1024 * dpi / 96 ))x$(( 768 * dpi / 96 ))x24" bash -c 'set -euo pipefail; source scripts/common.sh
           start_wine_session virtual "$root/build/i686/wineprefix-dpi$1" win64 "$1"
           wine build/i686/bin/scale_tests.exe' scale "$dpi" </dev/null >"build/tests-scale-$dpi.log" 2>&1 &
  pids+=($!)
done
failed=0
set -- "${pids[@]}"
for dpi in $dpis; do
  status=0
  wait "$1" || status=$?
  shift
  passed=$(tr -d '\r' <"build/tests-scale-$dpi.log" | grep -E '^\[  PASSED  \]' || true)
  if [ "$status" -eq 0 ] && [ -n "$passed" ]; then
    echo "scale $dpi DPI: $passed"
  else
    echo "scale $dpi DPI: FAILED (exit code $status), build/tests-scale-$dpi.log:"
    tr -d '\r' <"build/tests-scale-$dpi.log" | grep -E 'Failure|FAILED|Which is|Expected' | head -40
    failed=1
  fi
done
exit "$failed"
