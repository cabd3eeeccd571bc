#!/usr/bin/env bash
# Ten minutes of the real program under process churn, watched from outside
# (see tests/bench/endurance_probe.cpp). Writes build/endurance.txt; exits
# non-zero on a leak, a slow answer or a failure box.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-600}

bash scripts/setup.sh
cmake --preset i686 >/dev/null
cmake --build --preset i686 -j "$(nproc)" --target endurance_probe >/dev/null
source scripts/wine-session.sh
start_wine_session "$root/build/endurance-prefix" virtual
wine build/i686/bin/endurance_probe.exe "$seconds" 30 build/endurance.txt
