#!/usr/bin/env bash
# Runs one test program of the 32-bit build, or CTest, under Wine in the build
# tree's prefix, for looking at one test closely (run the test command once
# first, so that the tree is built):
#   bash scripts/run-test.sh selection_tests --gtest_filter=Selection.UsersChoiceInTheBoxStands
#   bash scripts/run-test.sh ctest -R Selection
# With WINEDEBUG set (+listview, +msgbox, +server, ...), Wine traces those
# channels to standard error. With a usable DISPLAY the windows show there;
# otherwise in a virtual display, of which SCREENSHOT_AFTER=N saves a picture
# to build/test-screenshot.png N seconds after the start.
set -euo pipefail
source "$(dirname "$0")/common.sh"
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM|ctest [ARGUMENTS...]" >&2; exit 2; }
program=$1
shift
trace=${WINEDEBUG:--all}

build_targets >/dev/null
start_wine_session
export WINEDEBUG=$trace OSTREVANE_WINEDEBUG=$trace
if [ -n "${SCREENSHOT_AFTER:-}" ]; then
  (sleep "$SCREENSHOT_AFTER" && import -display "$DISPLAY" -window root build/test-screenshot.png &&
     echo "screenshot of $DISPLAY saved to build/test-screenshot.png" >&2) &
fi
if [ "$program" = ctest ]; then
  ctest --preset i686 "$@"
else
  wine "build/i686/bin/$program.exe" "$@"
fi
