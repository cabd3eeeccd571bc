#!/usr/bin/env bash
# Installs what is missing, builds the program for 32-bit and 64-bit Windows and
# the release package, and runs every test under Wine, in virtual displays, in
# every shape of the table in scripts/common.sh (test_shapes), each into
# build/NAME.log, then prints the logs and how many shapes were tested.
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

# run_shape NAME: one shape's tests, into build/NAME.log.
run_shape() {
  local name=$1
  read_shape "$name"
  local shape='set -euo pipefail; source scripts/common.sh; start_wine_session virtual "$1" "$2"; ctest --preset "$3" -j "$4"'
  in_shape_locale bash -c "$shape" shape "$shape_prefix" "$shape_arch" "$shape_preset" "$test_jobs" >"build/$name.log" 2>&1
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

failed=0
for name in $(shape_names); do
  echo "=== $name"
  cat "build/$name.log"
  grep -q '^100% tests passed' "build/$name.log" || failed=1
done
# The second release build's comparison.
echo "=== release-reproducible"
cat build/release-reproducible.log
(( release_check == 0 )) || failed=1
echo "${#test_shapes[@]} shapes tested in $(( SECONDS - started )) s"

# The display-scale tests once more, at 120, 144 and 192 DPI (96 is in the shapes above).
scales_started=$SECONDS
bash scripts/test-scales.sh && status_scales=0 || status_scales=$?
echo "three display scales tested in $(( SECONDS - scales_started )) s"
exit $(( failed || status_first || status_other || status_scales ))
