#!/usr/bin/env bash
# Builds the release a second time, from a copy of this clone in another folder
# (its path of another length), later, under another TZ, umask and locale, and
# compares the ZIP, the Ostrevane.exe in it and Ostrevane.exe.debug with those
# of the release already built in build/release/package. On a difference it
# names the first differing file and the offset of its first differing byte.
# Usage: check_reproducible.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
first=$root/build/release/package
zip_name=$(cd "$first" 2>/dev/null && ls Ostrevane-*-win32.zip 2>/dev/null | head -n1)
[ -n "$zip_name" ] || { echo "FAIL no release in $first: run scripts/release.sh"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/ostrevane-second-release.XXXXXX")
trap 'rm -rf "$work"' EXIT
copy=$work/another-folder/Ostrevane
[ ${#copy} -ne ${#root} ] || copy=${copy}-clone
mkdir -p "$copy"

# The clone as it stands: its commit (the release takes its time from there)
# and its working files over it, uncommitted changes too.
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
  git clone -q --shared "$root" "$copy" && git -C "$copy" checkout -q --detach "$(git -C "$root" rev-parse HEAD)" ||
    { echo "FAIL cannot clone $root"; exit 1; }
  (cd "$root" && git ls-files -z --cached --others --exclude-standard |
     tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -xf - -C "$copy"
  (cd "$root" && git ls-files -z --deleted) | (cd "$copy" && xargs -0 -r rm -f --)
else
  (cd "$root" && tar --exclude=./build -cf - .) | tar -xf - -C "$copy"
fi

echo "second release build in $copy"
if ! (cd "$copy" && umask 077 && unset SOURCE_DATE_EPOCH &&
      TZ=Pacific/Kiritimati LANG=C.UTF-8 LC_ALL=C.UTF-8 bash scripts/release.sh) >"$work/build.log" 2>&1; then
  tail -n 20 "$work/build.log"
  echo "FAIL the second release build failed"
  exit 1
fi
second=$copy/build/release/package

unzip -p "$first/$zip_name" Ostrevane.exe >"$work/first.exe" 2>/dev/null
unzip -p "$second/$zip_name" Ostrevane.exe >"$work/second.exe" 2>/dev/null

failed=0
compare() {
  local label=$1 a=$2 b=$3 difference offset
  [ -s "$a" ] && [ -s "$b" ] || { echo "FAIL $label is missing from a build"; failed=1; return; }
  if difference=$(cmp "$a" "$b" 2>&1); then
    echo "same $(sha256sum <"$a" | cut -d' ' -f1)  $label"
    return
  fi
  echo "first build  $(sha256sum <"$a" | cut -d' ' -f1)  $label"
  echo "second build $(sha256sum <"$b" | cut -d' ' -f1)  $label"
  offset=$(sed -n 's/.*differ: byte \([0-9]*\).*/\1/p; s/.*EOF on .* after byte \([0-9]*\).*/\1/p' <<<"$difference")
  if [[ $difference == *EOF* ]]; then
    echo "FAIL $label differs: one build ends at offset $offset (0x$(printf %x "$offset")), the other goes on"
  else
    offset=$((offset - 1))
    echo "FAIL $label differs first at offset $offset (0x$(printf %x "$offset"))"
  fi
  failed=1
}
compare "$zip_name" "$first/$zip_name" "$second/$zip_name"
compare "Ostrevane.exe in the ZIP" "$work/first.exe" "$work/second.exe"
compare Ostrevane.exe.debug "$first/Ostrevane.exe.debug" "$second/Ostrevane.exe.debug"
(( failed )) || echo "reproducible: two release builds in two folders give the same bytes"
exit $failed
