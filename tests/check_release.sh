#!/usr/bin/env bash
# Checks the release package: its SHA-256 file matches, it holds the program
# and its README.txt, and the program is self-contained and hardened, carries
# no debug sections but a link to its debug file, and is at most 400 KB.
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
[ "$(cd "$unpacked" && ls | sort | tr '\n' ' ')" = "Ostrevane.exe README.txt " ] || fail "the package holds $(ls "$unpacked")"
exe=$unpacked/Ostrevane.exe

bash "$here/check_pe.sh" "$objdump" "Windows GUI" "$exe" || failed=1
sections=$("$objdump" -h "$exe")
grep -q '\.debug' <<<"$sections" && fail "Ostrevane.exe carries debug sections"
grep -q '\.gnu_debuglink' <<<"$sections" || fail "Ostrevane.exe has no debug link"
grep -qa 'Ostrevane\.exe\.debug' "$exe" || fail "the debug link does not name Ostrevane.exe.debug"
size=$(stat -c %s "$exe")
(( size <= 400 * 1024 )) || fail "Ostrevane.exe is $size bytes, more than 400 KB"
echo "checked $(basename "$zip"): Ostrevane.exe is $size bytes"
exit $failed
