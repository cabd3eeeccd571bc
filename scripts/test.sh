#!/usr/bin/env bash
# Installs what is missing, builds the program for 32-bit and 64-bit Windows and
# the release package, and runs every test under Wine, in virtual displays, in
# four shapes:
#   the 32-bit build on 64-bit Windows, then on 32-bit Windows (one tree, in turn);
#   beside them, the 64-bit build on 64-bit Windows, then the 32-bit build that
#   turns undefined behaviour and standard-library misuse into a crash, then
#   the 32-bit build without the UTF-8 setting on the Japanese code page (932),
#   as Windows before 10 version 1903 runs it.
# Each shape has its own prefix and Wine server: a process snapshot lists only
# its own server's processes, so the two runs side by side cannot see each
# other. Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "$0")/common.sh"
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

build_targets
cmake --preset x86_64 >/dev/null
cmake --build --preset x86_64 -j "$jobs"
cmake --preset i686-trap >/dev/null
cmake --build --preset i686-trap -j "$jobs"
cmake --preset i686-cp932 >/dev/null
cmake --build --preset i686-cp932 -j "$jobs"
# Wine takes its code page from the locale: a Japanese one, made in the tree.
locales=$root/build/locale
mkdir -p "$locales"
[ -d "$locales/ja_JP.UTF-8" ] || localedef -i ja_JP -f UTF-8 "$locales/ja_JP.UTF-8" 2>/dev/null ||
  [ -d "$locales/ja_JP.UTF-8" ]
bash scripts/release.sh >/dev/null

# Tests mostly wait on Wine and the display; past about eight at once Wine's
# start-up contends and every test slows down many times over. Two runs go at
# once, so each gets half.
test_jobs=$(( jobs < 4 ? 2 : (jobs > 8 ? 4 : jobs / 2) ))

# run_shape NAME TEST_PRESET PREFIX ARCH [LOCALE]: one shape's tests, into
# build/NAME.log; with LOCALE, from the tree's own locales.
run_shape() {
  local name=$1 preset=$2 prefix=$3 arch=$4 locale=${5:-}
  local shape='set -euo pipefail; source scripts/common.sh; start_wine_session virtual "$1" "$2"; ctest --preset "$3" -j "$4"'
  if [ -n "$locale" ]; then
    # A new shell, so that it starts with the locale and finds it in the tree.
    env LOCPATH="$locales" LANG="$locale" LC_ALL="$locale" \
      bash -c "$shape" shape "$prefix" "$arch" "$preset" "$test_jobs" >"build/$name.log" 2>&1
  else
    bash -c "$shape" shape "$prefix" "$arch" "$preset" "$test_jobs" >"build/$name.log" 2>&1
  fi
}

started=$SECONDS
(
  run_shape tests-32-on-64 i686 "$root/build/i686/wineprefix" win64 && status32on64=0 || status32on64=$?
  run_shape tests-32-on-32 i686 "$root/build/i686/wineprefix-win32" win32 && status32on32=0 || status32on32=$?
  exit $(( status32on64 || status32on32 ))
) &
thirty_two=$!
run_shape tests-64-on-64 x86_64 "$root/build/x86_64/wineprefix" win64 && status64=0 || status64=$?
run_shape tests-trapping i686-trap "$root/build/i686-trap/wineprefix" win64 && status_trap=0 || status_trap=$?
run_shape tests-code-page-932 i686-cp932 "$root/build/i686-cp932/wineprefix" win64 ja_JP.UTF-8 &&
  status_cp932=0 || status_cp932=$?
wait "$thirty_two" && status32=0 || status32=$?

failed=0
for name in tests-32-on-64 tests-32-on-32 tests-64-on-64 tests-trapping tests-code-page-932; do
  echo "=== $name"
  cat "build/$name.log"
  grep -q '^100% tests passed' "build/$name.log" || failed=1
done
echo "five shapes tested in $(( SECONDS - started )) s"

# The display-scale tests once more, at 120, 144 and 192 DPI (96 is in the shapes above).
scales_started=$SECONDS
bash scripts/test-scales.sh && status_scales=0 || status_scales=$?
echo "three display scales tested in $(( SECONDS - scales_started )) s"
exit $(( failed || status32 || status64 || status_trap || status_cp932 || status_scales ))
