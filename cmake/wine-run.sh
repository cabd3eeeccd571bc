#!/usr/bin/env bash
# Runs a Windows program under Wine in the prefix of the build tree it belongs to,
# so nothing ever lands in ~/.wine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

find_build_dir() {
  local d
  for d in "$(pwd)" "$(dirname "$1")"; do
    while [ "$d" != / ]; do
      [ -f "$d/CMakeCache.txt" ] && { echo "$d"; return; }
      d=$(dirname "$d")
    done
  done
  echo "wine-run.sh: no build tree above $(pwd)" >&2
  exit 2
}

if [ -n "${OSTREVANE_WINEPREFIX:-}" ]; then
  WINEPREFIX=$OSTREVANE_WINEPREFIX
else
  WINEPREFIX=$(find_build_dir "$(realpath "$1")")/wineprefix
fi
export WINEPREFIX
export WINEDEBUG=${OSTREVANE_WINEDEBUG:--all}
[ -f "$WINEPREFIX/.ostrevane-ready-2" ] || "$here/wine-prefix.sh" "$WINEPREFIX"

# Now and then, under load, Wine cannot start a program at all ("Application
# could not be started ... ShellExecuteEx failed: Internal error", exit code 1)
# before any of the program's code runs: that start alone is tried once more.
output=$(mktemp)
trap 'rm -f "$output"' EXIT
for attempt in 1 2; do
  set +e
  wine "$@" | tee "$output"
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ] && [ "$attempt" -eq 1 ] && head -n 1 "$output" | grep -q '^Application could not be started'; then
    echo "wine-run.sh: Wine could not start $1; once more" >&2
    continue
  fi
  exit "$status"
done
