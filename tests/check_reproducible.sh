#!/usr/bin/env bash
# Builds the release again from three copies of this clone and compares the
# ZIP, the Ostrevane.exe in it and Ostrevane.exe.debug with those of the
# release already built in build/release/package: one in another folder (its
# path of another length), later, under another TZ, umask and locale; one
# reached through a symbolic link (built from the link's path); one in a
# folder whose name has a space. Each BUILDINFO.txt must name the commit and
# its date. On a difference it names the first differing file and the offset
# of its first differing byte.
# Usage: check_reproducible.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd -P)
source "$root/tests/copy_clone.sh"
first=$root/build/release/package
zip_name=$(cd "$first" 2>/dev/null && ls Ostrevane-*-win32.zip 2>/dev/null | head -n1)
[ -n "$zip_name" ] || { echo "FAIL no release in $first: run scripts/release.sh"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/ostrevane-second-release.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0

compare() {
  local label=$1 a=$2 b=$3 difference offset
  [ -s "$a" ] && [ -s "$b" ] || { echo "FAIL $label is missing from a build"; failed=1; return; }
  if difference=$(cmp "$a" "$b" 2>&1); then
    echo "same $(sha256sum <"$a" | cut -d' ' -f1)  $label"
    return
  fi
  echo "first build  $(sha256sum <"$a" | cut -d' ' -f1)  $label"
  echo "other build  $(sha256sum <"$b" | cut -d' ' -f1)  $label"
  offset=$(sed -n 's/.*differ: byte \([0-9]*\).*/\1/p; s/.*EOF on .* after byte \([0-9]*\).*/\1/p' <<<"$difference")
  if [[ $difference == *EOF* ]]; then
    echo "FAIL $label differs: one build ends at offset $offset (0x$(printf %x "$offset")), the other goes on"
  else
    offset=$((offset - 1))
    echo "FAIL $label differs first at offset $offset (0x$(printf %x "$offset"))"
  fi
  failed=1
}

# The commit and its date, as BUILDINFO.txt must give them.
commit=$(git -C "$root" rev-parse HEAD 2>/dev/null)
[ -z "$(git -C "$root" status --porcelain --untracked-files=no 2>/dev/null)" ] || commit+=" with local changes"
epoch=$(git -C "$root" log -1 --format=%ct 2>/dev/null)
check_buildinfo() {
  local label=$1 zip=$2 info
  [ -n "$epoch" ] || return 0
  info=$(unzip -p "$zip" BUILDINFO.txt 2>/dev/null | tr -d '\r')
  grep -qxF "commit: $commit" <<<"$info" || { echo "FAIL $label: BUILDINFO.txt gives $(grep '^commit' <<<"$info"), not commit: $commit"; failed=1; }
  grep -q "^SOURCE_DATE_EPOCH: $epoch (" <<<"$info" ||
    { echo "FAIL $label: BUILDINFO.txt gives $(grep '^SOURCE_DATE_EPOCH' <<<"$info"), not the commit's time $epoch"; failed=1; }
}
check_buildinfo "the first build" "$first/$zip_name"
unzip -p "$first/$zip_name" Ostrevane.exe >"$work/first.exe" 2>/dev/null

# build LABEL COPY BUILD_FROM [ENVIRONMENT...]: a copy of the clone made at
# COPY, its release built from the path BUILD_FROM (COPY, or COPY through a
# link), with the environment given, and compared with the first.
build() {
  local label=$1 copy=$2 from=$3 second
  shift 3
  echo "$label: $from"
  copy_clone "$root" "$copy" || { echo "FAIL $label: cannot copy $root"; failed=1; return; }
  if ! (cd "$from" && unset SOURCE_DATE_EPOCH && env "$@" bash scripts/release.sh) >"$work/build.log" 2>&1; then
    tail -n 20 "$work/build.log"
    echo "FAIL $label: the release build failed"
    failed=1
    return
  fi
  second=$copy/build/release/package
  unzip -p "$second/$zip_name" Ostrevane.exe >"$work/second.exe" 2>/dev/null
  compare "$zip_name" "$first/$zip_name" "$second/$zip_name"
  compare "Ostrevane.exe in the ZIP" "$work/first.exe" "$work/second.exe"
  compare Ostrevane.exe.debug "$first/Ostrevane.exe.debug" "$second/Ostrevane.exe.debug"
  check_buildinfo "$label" "$second/$zip_name"
  rm -rf "$copy/build"
}

copy=$work/another-folder/Ostrevane
[ ${#copy} -ne ${#root} ] || copy=${copy}-clone
(umask 077; build "in another folder, later, another TZ, umask and locale" "$copy" "$copy" \
  TZ=Pacific/Kiritimati LANG=C.UTF-8 LC_ALL=C.UTF-8; exit $failed) || failed=1
mkdir -p "$work/real-place"
ln -s real-place "$work/linked"
build "through a symbolic link" "$work/real-place/Ostrevane" "$work/linked/Ostrevane"
build "in a folder whose name has a space" "$work/a folder with spaces/Ostrevane" "$work/a folder with spaces/Ostrevane"
(( failed )) || echo "reproducible: release builds in other folders, through a symbolic link and under a space give the same bytes"
exit $failed
