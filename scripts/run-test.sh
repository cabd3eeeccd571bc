#!/usr/bin/env bash
# Runs one test program, or CTest, under Wine in one test shape, for looking at
# one test closely (run the test command once first, so that every tree is
# built and every prefix made):
#   bash scripts/run-test.sh selection_tests --gtest_filter=Selection.UsersChoiceInTheBoxStands
#   bash scripts/run-test.sh ctest -R Selection
#   bash scripts/run-test.sh --shape tests-trapping shell_tests --gtest_filter=Page.*
# The shape goes first, by the name the test command gives it (the table is in
# scripts/common.sh); without one, tests-32-on-64: the 32-bit build on 64-bit
# Windows. The shape's tree is built first, and a shape with a locale runs in it.
# With WINEDEBUG set (+listview, +msgbox, +server, ...), Wine traces those
# channels to standard error. With a usable DISPLAY the windows show there;
# otherwise in a virtual display, of which SCREENSHOT_AFTER=N saves a picture
# to build/test-screenshot.png N seconds after the first window titled
# "Ostrevane" shows.
set -euo pipefail
source "$(dirname "$0")/common.sh"
usage="usage: $0 [--shape NAME] PROGRAM|ctest [ARGUMENTS...]; the shapes: $(shape_names | tr '\n' ' ')"
shape=tests-32-on-64
if [ "${1:-}" = --shape ]; then
  [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
  shape=$2
  shift 2
fi
[ $# -ge 1 ] || { echo "$usage" >&2; exit 2; }
read_shape "$shape" || exit 2
program=$1
shift
trace=${WINEDEBUG:--all}

if [ -n "$shape_locale" ] && [ "${LC_ALL:-}" != "$shape_locale" ]; then
  # All of it again, in a shell that starts in the shape's locale.
  make_shape_locales
  set +e
  in_shape_locale bash "$0" --shape "$shape" "$program" "$@"
  exit $?
fi
build_preset "$shape_preset" >/dev/null
start_wine_session "" "$shape_prefix" "$shape_arch"
export WINEDEBUG=$trace OSTREVANE_WINEDEBUG=$trace
if [ -n "${SCREENSHOT_AFTER:-}" ]; then
  # Counted from when the first window titled "Ostrevane" shows, not from the
  # start: Wine's own start-up takes a second or more, and varies.
  (timeout 60 xdotool search --sync --onlyvisible --name '^Ostrevane$' >/dev/null 2>&1 &&
     sleep "$SCREENSHOT_AFTER" && import -display "$DISPLAY" -window root build/test-screenshot.png &&
     echo "screenshot of $DISPLAY saved to build/test-screenshot.png" >&2) &
fi
if [ "$program" = ctest ]; then
  ctest --preset "$shape_preset" "$@"
else
  wine "build/$shape_preset/bin/$program.exe" "$@"
fi
