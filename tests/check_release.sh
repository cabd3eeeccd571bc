#!/usr/bin/env bash
# Checks the release package: its SHA-256 file matches, it holds the program,
# its README.txt and BUILDINFO.txt in that order, dated as BUILDINFO.txt says
# and with mode 644, and the program is self-contained and hardened, carries
# no debug sections but a link to its debug file, through which an address in
# it resolves to its source line, holds none of the build's own paths, is the
# build BUILDINFO.txt names, and is at most 400 KB.
# Usage: check_release.sh OBJDUMP ZIP
set -uo pipefail
objdump=$1 zip=$2
here=$(cd "$(dirname "$0")" && pwd)
failed=0
fail() { echo "FAIL $*"; failed=1; }

[ -f "$zip" ] || { echo "FAIL no package at $zip: run scripts/release.sh"; exit 1; }
(cd "$(dirname "$zip")" && sha256sum --quiet -c "$(basename "$zip").sha256") || fail "the SHA-256 file does not match the package"
[ -f "$(dirname "$zip")/Ostrevane.exe.debug" ] || fail "no Ostrevane.exe.debug beside the package"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$zip" -d "$unpacked" || fail "the package does not unpack"
entries=$(zipinfo -1 "$zip" | tr '\n' ' ')
[ "$entries" = "Ostrevane.exe README.txt BUILDINFO.txt " ] || fail "the package holds $entries"
exe=$unpacked/Ostrevane.exe
info=$(tr -d '\r' <"$unpacked/BUILDINFO.txt" 2>/dev/null)
for field in commit SOURCE_DATE_EPOCH compiler binutils "mingw-w64 runtime" CMake packaging signature; do
  grep -q "^$field: ." <<<"$info" || fail "BUILDINFO.txt gives no $field"
done
epoch=$(sed -n 's/^SOURCE_DATE_EPOCH: \([0-9]*\).*/\1/p' <<<"$info")
# A ZIP holds local times in steps of two seconds; the package's are UTC.
dated=$(TZ=UTC date -d "@$(( (${epoch:-0} + 1) / 2 * 2 ))" '+%Y%m%d.%H%M%S')
times=$(zipinfo -T "$zip" | awk '/^-/ {print $1, $7}' | sort -u | tr '\n' ' ')
[ "$times" = "-rw-r--r-- $dated " ] || fail "the entries are $times, not -rw-r--r-- dated $dated"
stamp=$(TZ=UTC LC_ALL=C "$objdump" -p "$exe" | sed -n 's/^Time\/Date[[:space:]]*//p')
[ "$stamp" = "$(TZ=UTC LC_ALL=C date -d "@${epoch:-0}" '+%a %b %e %H:%M:%S %Y')" ] || fail "the PE time stamp is $stamp, not SOURCE_DATE_EPOCH"
unsigned=$(sed -n 's/^Ostrevane.exe SHA-256, the build without a signature: //p' <<<"$info")
if grep -q '^signature: none' <<<"$info"; then
  [ "$unsigned" = "$(sha256sum <"$exe" | cut -d' ' -f1)" ] || fail "Ostrevane.exe is not the build BUILDINFO.txt names"
fi

bash "$here/check_pe.sh" "$objdump" "Windows GUI" "$exe" || failed=1
sections=$("$objdump" -h "$exe")
grep -q '\.debug' <<<"$sections" && fail "Ostrevane.exe carries debug sections"
grep -q '\.gnu_debuglink' <<<"$sections" || fail "Ostrevane.exe has no debug link"
grep -qa 'Ostrevane\.exe\.debug' "$exe" || fail "the debug link does not name Ostrevane.exe.debug"
build_root=$(cd "$here/.." && pwd)
grep -qaF "$build_root" "$exe" "$(dirname "$zip")/Ostrevane.exe.debug" && fail "the release holds the build's path $build_root"
# A crash address, as a user would resolve it: through the exe's debug link.
cp "$(dirname "$zip")/Ostrevane.exe.debug" "$unpacked/"
tools=${objdump%objdump}
address=$("${tools}nm" "$unpacked/Ostrevane.exe.debug" | awk '$3 == "_WinMain@16" {print $1}')
resolved=$("${tools}addr2line" -f -e "$exe" "0x${address:-0}" | tr '\n' ' ')
[[ $resolved =~ ^WinMain@16\ /ostrevane/app/main\.cpp:[1-9][0-9]*\ $ ]] ||
  fail "WinMain's address 0x$address resolves through the debug link to: $resolved"
size=$(stat -c %s "$exe")
(( size <= 400 * 1024 )) || fail "Ostrevane.exe is $size bytes, more than 400 KB"
echo "checked $(basename "$zip"): Ostrevane.exe is $size bytes"
exit $failed
