# Sourced by the scripts beside it: the set-up, build and Wine session each of
# them needs. Afterwards the working folder is the project's root, $root.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
# One prefix per build tree, for tests, runs and benchmarks alike.
wine_prefix=$root/build/i686/wineprefix

# build_targets [TARGET...]: installs what is missing, configures the 32-bit
# build and builds the targets (everything when none are named).
build_targets() {
  bash scripts/setup.sh
  cmake --preset i686 >/dev/null
  cmake --build --preset i686 -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" ${1:+--target "$@"}
}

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

# start_wine_session [virtual [PREFIX [win64|win32 [DPI]]]]: one persistent Wine
# server in the prefix (the 32-bit build tree's, by default), stopped when the
# calling script exits. With "virtual", or when there is no usable display,
# starts Xvfb on a free display number, of OSTREVANE_SCREEN (1024x768x24 unless set).
start_wine_session() {
  local want_virtual=${1:-} prefix=${2:-$wine_prefix} arch=${3:-win64} dpi=${4:-}
  export WINEPREFIX=$prefix WINEDEBUG=-all OSTREVANE_WINEPREFIX=$prefix
  trap stop_wine_session EXIT

  if [ -n "$want_virtual" ] || [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
    local n=$(( 100 + BASHPID % 400 ))
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 "${OSTREVANE_SCREEN:-1024x768x24}" -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  fi

  "$root/cmake/wine-prefix.sh" "$prefix" "$arch" $dpi
  # One server for the whole run: otherwise each program waits for a lingering
  # server that still holds its output pipe.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}
