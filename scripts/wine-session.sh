# Sourced: a virtual display and one persistent Wine server for a run, both
# stopped when the calling script exits.

stop_wine_session() {
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  fi
  if [ -n "${xvfb_pid:-}" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}

# start_wine_session PREFIX [virtual]: with "virtual", or when there is no
# usable display, starts Xvfb on a free display number.
start_wine_session() {
  local prefix=$1 want_virtual=${2:-}
  local here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  export WINEPREFIX=$prefix WINEDEBUG=-all OSTREVANE_WINEPREFIX=$prefix
  trap stop_wine_session EXIT

  if [ -n "$want_virtual" ] || [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
    local n=$(( 100 + $$ % 400 ))
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  fi

  "$here/cmake/wine-prefix.sh" "$prefix"
  # One server for the whole run: otherwise each program waits for a lingering
  # server that still holds its output pipe.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}
