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
start_wine_session "$root/build/i686/wineprefix"

ctest --preset i686 -j "$jobs"
