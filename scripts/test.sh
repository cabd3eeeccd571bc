#!/usr/bin/env bash
# Installs what is missing, builds both targets and runs every test under Wine
# in a virtual display. Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "$0")/common.sh"
jobs=$(nproc)

build_targets
# The 64-bit build must keep compiling; its tests are not run.
cmake --preset x86_64 >/dev/null
cmake --build --preset x86_64 -j "$jobs"

start_wine_session virtual

# Tests mostly wait on Wine and the display; past about eight at once Wine's
# start-up contends and every test slows down many times over.
test_jobs=$(( jobs < 4 ? 4 : (jobs > 8 ? 8 : jobs) ))
ctest --preset i686 -j "$test_jobs"
