#!/usr/bin/env bash
# Ten minutes of the real program under process churn, watched from outside
# (see tests/bench/endurance_probe.cpp). Writes build/endurance.txt; exits
# non-zero on a leak, a slow answer or a failure box.
set -euo pipefail
source "$(dirname "$0")/common.sh"
seconds=${1:-600}

build_targets endurance_probe >/dev/null
start_wine_session virtual
wine build/i686/bin/endurance_probe.exe "$seconds" 30 build/endurance.txt
