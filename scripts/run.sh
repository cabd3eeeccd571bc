#!/usr/bin/env bash
# Installs what is missing, builds Ostrevane.exe and runs it under Wine: in
# your X display, or, when there is none, in a virtual one, saving a
# screenshot to build/screenshot.png a few seconds after start.
# Option: --exit-after-screenshot closes the program once the screenshot is saved.
# With OSTREVANE_DPI=N, in a virtual display at N DPI (a prefix of its own),
# the screenshot saved to build/screenshot-N-dpi.png.
set -euo pipefail
source "$(dirname "$0")/common.sh"
exit_after_screenshot=
[ "${1:-}" = --exit-after-screenshot ] && exit_after_screenshot=1

build_targets Ostrevane

had_display=
screenshot=build/screenshot.png
if [ -n "${OSTREVANE_DPI:-}" ]; then
  dpi=$OSTREVANE_DPI
  screenshot=build/screenshot-$dpi-dpi.png
  export OSTREVANE_SCREEN="$(( 1024 * dpi / 96 ))x$(( 768 * dpi / 96 ))x24"
  start_wine_session virtual "$root/build/i686/wineprefix-dpi$dpi" win64 "$dpi"
else
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then had_display=1; fi
  start_wine_session
fi

program=build/i686/bin/Ostrevane.exe
if [ -n "$had_display" ] && [ -z "$exit_after_screenshot" ]; then
  set +e
  wine "$program"
  code=$?
  echo "Ostrevane exited with code $code"
  exit $code
fi

wine "$program" &
program_pid=$!
trap 'kill "$program_pid" 2>/dev/null; stop_wine_session' EXIT
trap 'exit 130' INT TERM

window=
for _ in $(seq 100); do
  window=$(xdotool search --name '^Ostrevane$' 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.1
done
sleep 3
if [ -n "$window" ]; then
  import -display "$DISPLAY" -window "$window" "$screenshot"
else
  import -display "$DISPLAY" -window root "$screenshot"
fi
echo "screenshot of display $DISPLAY saved to $root/$screenshot"

if [ -n "$exit_after_screenshot" ]; then
  [ -n "$window" ] && xdotool windowfocus --sync "$window" key --clearmodifiers alt+F4
  set +e
  wait "$program_pid"
  code=$?
  echo "Ostrevane exited with code $code"
  exit $code
fi
echo "Ostrevane runs in virtual display $DISPLAY; press Ctrl+C to stop."
wait "$program_pid"
