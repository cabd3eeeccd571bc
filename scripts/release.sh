#!/usr/bin/env bash
# Installs what is missing and builds the release: build/release/package/ then
# holds Ostrevane-<version>-win32.zip (the stripped Ostrevane.exe and a
# README.txt), its SHA-256 in a .sha256 file beside it, and Ostrevane.exe.debug,
# the debug information the exe names in its debug link.
set -euo pipefail
source "$(dirname "$0")/common.sh"

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target Ostrevane
package=build/release/package
rm -f "$package"/*.zip "$package"/*.sha256
cpack --preset release >/dev/null
cp build/release/bin/Ostrevane.exe.debug "$package/"
(
  cd "$package"
  for zip in *.zip; do sha256sum "$zip" >"$zip.sha256"; done
  ls -l ./*.zip ./*.sha256 ./*.debug
)
