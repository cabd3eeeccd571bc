# Sourced by the scripts beside it: the set-up, build and Wine session each of
# them needs. Afterwards the working folder is the project's root, $root, as
# the folder it really is (no symbolic link in it), as git and the compiler see it.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
cd "$root"
# One prefix per build tree, for tests, runs and benchmarks alike.
wine_prefix=$root/build/i686/wineprefix

# build_preset PRESET [TARGET...]: installs what is missing, configures the
# preset's tree (build/PRESET) and builds the targets (everything when none
# are named).
build_preset() {
  local preset=$1
  shift
  bash scripts/setup.sh --test-tools
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" ${1:+--target "$@"}
}

# build_targets [TARGET...]: the same for the 32-bit build.
build_targets() {
  build_preset i686 "$@"
}

# The test shapes, one a line: name (the test command's log is build/NAME.log),
# CMake preset (whose tree is build/PRESET), Wine prefix, Windows architecture
# and, for a shape that needs one, the locale Wine takes its code page from.
# scripts/test.sh runs them all; scripts/run-test.sh --shape NAME runs one
# test in one of them. The shapes now: the 32-bit build on 64-bit and on 32-bit
# Windows (one tree, two prefixes); the 64-bit build on 64-bit Windows; the
# 32-bit build that turns undefined behaviour and standard-library misuse into
# a crash; the 32-bit build without the UTF-8 setting on the Japanese code page
# (932), as Windows before 10 version 1903 runs it.
test_shapes=(
  "tests-32-on-64      i686       build/i686/wineprefix        win64"
  "tests-32-on-32      i686       build/i686/wineprefix-win32  win32"
  "tests-64-on-64      x86_64     build/x86_64/wineprefix      win64"
  "tests-trapping      i686-trap  build/i686-trap/wineprefix   win64"
  "tests-code-page-932 i686-cp932 build/i686-cp932/wineprefix  win64 ja_JP.UTF-8"
)
# Locales the shapes name are made here, not on the system.
shape_locales=$root/build/locale

# shape_names: the shapes' names, in the table's order.
shape_names() {
  local shape
  for shape in "${test_shapes[@]}"; do echo "${shape%% *}"; done
}

# read_shape NAME: sets shape_preset, shape_prefix (absolute), shape_arch and
# shape_locale (empty when the shape has none); fails on a name not in the table.
read_shape() {
  local shape name prefix
  for shape in "${test_shapes[@]}"; do
    read -r name shape_preset prefix shape_arch shape_locale <<<"$shape"
    if [ "$name" = "$1" ]; then
      shape_prefix=$root/$prefix
      return 0
    fi
  done
  echo "no test shape named '$1'; the shapes: $(shape_names | tr '\n' ' ')" >&2
  return 1
}

# make_shape_locales: makes, once, every locale the shapes name.
make_shape_locales() {
  local shape locale
  mkdir -p "$shape_locales"
  for shape in "${test_shapes[@]}"; do
    read -r _ _ _ _ locale <<<"$shape"
    [ -n "$locale" ] || continue
    [ -d "$shape_locales/$locale" ] || localedef -i "${locale%%.*}" -f "${locale#*.}" "$shape_locales/$locale" 2>/dev/null ||
      [ -d "$shape_locales/$locale" ]
  done
}

# in_shape_locale COMMAND [ARGUMENT...]: runs the command in the locale of the
# shape read last, when it has one. A new process, so that a shell started by
# it starts in the locale and finds it in the tree (setting the locale inside a
# running shell makes it warn).
in_shape_locale() {
  if [ -n "$shape_locale" ]; then
    env LOCPATH="$shape_locales" LANG="$shape_locale" LC_ALL="$shape_locale" "$@"
  else
    "$@"
  fi
}

# simulation_share_at_144: the first seeds of the simulation's budget, run from
# the project's root (or a worktree's) on a 144-DPI screen in a prefix made
# with that scale; besides every invariant, the layout must be checked there
# (every child's rectangle), which the 96-DPI budget cannot do.
simulation_share_at_144() {
  OSTREVANE_SIMULATION_SEEDS=3 OSTREVANE_SIMULATION_MEET="a layout checked at 144 DPI" \
    wine build/i686/bin/simulation_tests.exe --gtest_filter=Simulation.EndProcessEndsTheHighlightedOrNothing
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
