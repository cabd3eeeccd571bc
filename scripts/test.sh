#!/usr/bin/env bash
# Installs what is missing, builds both targets and runs every test under Wine
# in a virtual display. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh
jobs=$(nproc)

cmake --preset i686 >/dev/null
cmake --build --preset i686 -j "$jobs"
# The 64-bit build must keep compiling; its tests are not run.
cmake --preset x86_64 >/dev/null
cmake --build --preset x86_64 -j "$jobs"

source scripts/wine-session.sh
start_wine_session "$root/build/i686/wineprefix" virtual

# Tests mostly wait on Wine and the display; past about eight at once Wine's
# start-up contends and every test slows down many times over.
test_jobs=$(( jobs < 4 ? 4 : (jobs > 8 ? 8 : jobs) ))
ctest --preset i686 -j "$test_jobs"
