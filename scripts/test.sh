#!/usr/bin/env bash
# Installs what is missing, builds the program for 32-bit and 64-bit Windows and
# the release package, and runs every test under Wine, in virtual displays, in
# every shape of the table in scripts/common.sh (test_shapes), each into
# build/NAME.log, with a line as each shape ends. Ends with the verdicts: one
# line a shape (passed, or how many failed and which), the second release
# build, the display scales, and one line for the whole run.
# Each shape has its own prefix and Wine server: a process snapshot lists only
# its own server's processes, so the two runs side by side cannot see each
# other. Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "$0")/common.sh"
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

build_targets
# Every other tree the shapes run in, once each.
declare -A built=([i686]=1)
for name in $(shape_names); do
  read_shape "$name"
  [ -z "${built[$shape_preset]:-}" ] || continue
  cmake --preset "$shape_preset" >/dev/null
  cmake --build --preset "$shape_preset" -j "$jobs"
  built[$shape_preset]=1
done
# Wine takes its code page from the locale: the shapes' locales, made in the tree.
make_shape_locales
bash scripts/release.sh >/dev/null

# The release, built again from a copy in another folder, later, under
# another TZ, umask and locale, must give the same bytes; reported at the end.
release_check=0
bash tests/check_reproducible.sh >build/release-reproducible.log 2>&1 || release_check=1

# Tests mostly wait on Wine and the display; past about eight at once Wine's
# start-up contends and every test slows down many times over. Two runs go at
# once, so each gets half.
test_jobs=$(( jobs < 4 ? 2 : (jobs > 8 ? 4 : jobs / 2) ))

# verdict NAME: one line for a shape, from its log: "passed (N tests)", or
# how many failed and their names, or that CTest did not finish.
verdict() {
  local name=$1 log=build/$1.log summary failures
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n1)
  if [ -z "$summary" ]; then
    echo "$name: did not finish (build/$name.log)"
  elif [[ $summary == 100%* ]]; then
    echo "$name: passed ($(sed 's/.* out of //' <<<"$summary") tests)"
  else
    failures=$(sed -n '/^The following tests FAILED:/,/^Errors while running CTest/s/^[[:space:]]*[0-9]* - \(.*\) (.*)$/\1/p' "$log" |
      paste -sd ' ' | sed 's/ /, /g')
    echo "$name: $(sed 's/.*passed, \([0-9]*\) tests\? failed out of \([0-9]*\).*/\1 of \2 failed/' <<<"$summary"): $failures"
  fi
}

# run_shape NAME: one shape's tests, into build/NAME.log; a line when it ends.
run_shape() {
  local name=$1 status=0
  read_shape "$name"
  local shape='set -euo pipefail; source scripts/common.sh; start_wine_session virtual "$1" "$2"; ctest --preset "$3" -j "$4"'
  echo "[$(( SECONDS - started )) s] $name: started"
  in_shape_locale bash -c "$shape" shape "$shape_prefix" "$shape_arch" "$shape_preset" "$test_jobs" >"build/$name.log" 2>&1 ||
    status=$?
  echo "[$(( SECONDS - started )) s] $(verdict "$name")"
  return "$status"
}

# run_shapes NAME...: the shapes in turn; fails if any of them fails.
run_shapes() {
  local name status=0
  for name in "$@"; do run_shape "$name" || status=1; done
  return "$status"
}

# Two runs at once: the shapes of the first shape's tree in turn (CTest writes
# into its tree), and beside them every other shape, in turn.
read_shape "$(shape_names | head -n 1)"
first_tree=$shape_preset
first_lane=() other_lane=()
for name in $(shape_names); do
  read_shape "$name"
  if [ "$shape_preset" = "$first_tree" ]; then first_lane+=("$name"); else other_lane+=("$name"); fi
done

started=$SECONDS
run_shapes "${first_lane[@]}" &
first_lane_pid=$!
run_shapes "${other_lane[@]}" && status_other=0 || status_other=$?
wait "$first_lane_pid" && status_first=0 || status_first=$?

shapes_seconds=$(( SECONDS - started ))

# The display-scale tests once more, at 120, 144 and 192 DPI (96 is in the shapes above).
scales_started=$SECONDS
echo "[$(( SECONDS - started )) s] display scales: started"
bash scripts/test-scales.sh >build/tests-scales.log 2>&1 && status_scales=0 || status_scales=$?
echo "[$(( SECONDS - started )) s] display scales: $( (( status_scales == 0 )) && echo passed || echo FAILED)"

# The verdicts, last.
echo
echo "=== verdicts (the output of each in build/)"
failed=0
for name in $(shape_names); do
  line=$(verdict "$name")
  echo "$line"
  [[ $line == "$name: passed"* ]] || failed=1
done
if (( release_check == 0 )); then
  echo "release-reproducible: passed ($(tail -n1 build/release-reproducible.log))"
else
  echo "release-reproducible: FAILED: $(grep -m3 '^FAIL' build/release-reproducible.log | paste -sd ';') (build/release-reproducible.log)"
  failed=1
fi
if (( status_scales == 0 )); then
  echo "display scales: passed ($(grep -c ': \[  PASSED  \]' build/tests-scales.log) scales)"
else
  echo "display scales: FAILED: $(grep -m3 'FAILED' build/tests-scales.log | paste -sd ';') (build/tests-scales.log)"
fi
status=$(( failed || status_first || status_other || status_scales ))
if (( status == 0 )); then
  echo "all passed: ${#test_shapes[@]} shapes in $shapes_seconds s, the release built again three ways, the display scales and small screens in $(( SECONDS - scales_started )) s"
else
  echo "FAILED: see the lines above; ${#test_shapes[@]} shapes in $shapes_seconds s, the display scales and small screens in $(( SECONDS - scales_started )) s"
fi
exit "$status"
