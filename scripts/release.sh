#!/usr/bin/env bash
# Installs what is missing and builds the release: build/release/package/ then
# holds Ostrevane-<version>-win32.zip (the stripped Ostrevane.exe, a README.txt
# and BUILDINFO.txt), its SHA-256 in a .sha256 file beside it, a copy of
# BUILDINFO.txt, and Ostrevane.exe.debug, the debug information the exe names
# in its debug link.
#
# The same commit gives the same bytes from any folder, at any time, under any
# TZ, umask or locale: the release's time is SOURCE_DATE_EPOCH, by default the
# commit's time from git, and without git 1704067200 (2024-01-01 00:00:00 UTC),
# never the clock.
#
# Signs the exe when OSTREVANE_SIGN_PKCS12 names a PKCS#12 file, with the
# password in OSTREVANE_SIGN_PASSWORD (empty when it has none) and, optionally,
# a time stamp from the server OSTREVANE_SIGN_TIMESTAMP_URL names: see
# scripts/package-release.sh. The password is taken out of the environment
# before anything starts; only package-release.sh gets it, on a pipe.
#
# Paths are physical (pwd -P): a clone reached through a symbolic link builds
# as the folder it really is.
set -euo pipefail
here=${BASH_SOURCE[0]%/*}
[ "$here" != "${BASH_SOURCE[0]}" ] || here=.
source "$here/sign-password.sh" "$@"
check_sign_settings
source "$here/common.sh"
no_git_epoch=1704067200

bash scripts/setup.sh
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  # Only this folder's own repository, not one that happens to hold it.
  if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || true)
  fi
  SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$no_git_epoch}
fi
[[ $SOURCE_DATE_EPOCH =~ ^[0-9]+$ ]] || { echo "release: SOURCE_DATE_EPOCH is not a number of seconds" >&2; exit 1; }
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
umask 022

cmake --preset release -DOSTREVANE_SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" >/dev/null
cmake --build --preset release -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target Ostrevane
pass_sign_password bash scripts/package-release.sh build/release build/release/package
(cd build/release/package && ls -l ./*.zip ./*.sha256 ./*.debug && cat BUILDINFO.txt | tr -d '\r')
