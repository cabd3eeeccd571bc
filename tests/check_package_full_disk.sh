#!/usr/bin/env bash
# Packs the release onto a small file system (a tmpfs mounted here, as root)
# that fills up at several points of the packing: before the ZIP, in the ZIP,
# in the debug file. Each time the packing must fail, and the earlier package
# in the folder must stay byte for byte, with no file of the new one, whole or
# partial, beside it. With room again, the packing succeeds.
# Usage: check_package_full_disk.sh RELEASE_TREE
set -uo pipefail
tree=$1
here=$(cd "$(dirname "$0")" && pwd -P)
package=$here/../scripts/package-release.sh
failed=0
fail() { echo "FAIL $*"; failed=1; }

[ -f "$tree/bin/Ostrevane.exe.debug" ] || { echo "FAIL no release build in $tree: run scripts/release.sh"; exit 1; }
if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo -n); fi
work=$(mktemp -d)
disk=$work/disk
mounted=0
cleanup() {
  (( ! mounted )) || "${as_root[@]}" umount "$disk"
  rm -rf "$work"
}
trap cleanup EXIT
# Room for two packages and the stage, and a little more.
debug_size=$(stat -c %s "$tree/bin/Ostrevane.exe.debug")
exe_size=$(stat -c %s "$tree/bin/Ostrevane.exe")
size_k=$(( (3 * (debug_size + 3 * exe_size)) / 1024 + 1024 ))
mkdir "$disk"
"${as_root[@]}" mount -t tmpfs -o "size=${size_k}k,mode=0777" ostrevane-full-disk "$disk" ||
  { echo "FAIL cannot mount a tmpfs at $disk (run as root, or with sudo -n)"; exit 1; }
mounted=1
out=$disk/package
mkdir "$out"

# The earlier package: files of the package's names, each with bytes of its own.
name=$(sed -n 's/^name=//p' "$tree/generated/release-build.txt")
for f in "$name.zip" "$name.zip.sha256" Ostrevane.exe.debug BUILDINFO.txt; do
  printf 'the earlier %s\n' "$f" >"$out/$f"
done
listing() { (cd "$out" && find . -printf '%P %s %m\n' | sort && sha256sum -- * | sort); }
before=$(listing)

free_bytes() { df -B1 --output=avail "$disk" | tail -n1 | tr -d ' '; }
# The room left for the packing, in KiB: none; less than the exe's first
# copy; less than its second; some of the ZIP; the ZIP but half the debug file.
exe_k=$(( exe_size / 1024 ))
for room_k in 0 100 $(( exe_k + 100 )) $(( 2 * exe_k + exe_k / 5 )) $(( 2 * exe_k + exe_k / 2 + debug_size / 2048 )); do
  rm -f "$disk/filler"
  fill=$(( $(free_bytes) - room_k * 1024 ))
  (( fill <= 0 )) || fallocate -l "$fill" "$disk/filler" || head -c "$fill" /dev/zero >"$disk/filler"
  bash "$package" "$tree" "$out" >"$work/pack.log" 2>&1
  status=$?
  (( status != 0 )) || fail "with ${room_k} KiB free the packing succeeded"
  after=$(listing)
  [ "$after" = "$before" ] ||
    fail "with ${room_k} KiB free the folder changed: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]' | tr '\n' ' ')"
  echo "${room_k} KiB free: exit $status, $(grep -m1 -v '^\s*$' "$work/pack.log" | cut -c1-120)"
done

rm -f "$disk/filler"
if bash "$package" "$tree" "$out" >"$work/pack.log" 2>&1; then
  (cd "$out" && sha256sum --quiet -c "$name.zip.sha256") || fail "with room again, the new package does not match its SHA-256"
  cmp -s "$out/Ostrevane.exe.debug" "$tree/bin/Ostrevane.exe.debug" || fail "with room again, the debug file is not the build's"
  leftover=$(cd "$out" && find . -mindepth 1 -printf '%P\n' | sort | tr '\n' ' ')
  [ "$leftover" = "BUILDINFO.txt $name.zip $name.zip.sha256 Ostrevane.exe.debug " ] ||
    fail "with room again, the folder holds $leftover"
else
  cat "$work/pack.log"
  fail "with room again the packing failed"
fi
(( failed )) || echo "a full disk at any point leaves the earlier package as it was, and nothing else"
exit $failed
