#!/usr/bin/env bash
# Checks built programs: Windows system DLLs only, ASLR with relocations kept,
# DEP on, and the expected subsystem.
# Usage: check_pe.sh OBJDUMP EXPECTED_SUBSYSTEM PROGRAM...
set -uo pipefail
objdump=$1 subsystem=$2
shift 2
system_dlls='^(kernel32|user32|gdi32|comctl32|msvcrt|advapi32|ntdll|shell32|ole32|oleaut32|ws2_32|psapi|version)\.dll$'
failed=0

for program in "$@"; do
  headers=$("$objdump" -p "$program") || { echo "FAIL $program: unreadable"; failed=1; continue; }
  name=$(basename "$program")

  while read -r dll; do
    if ! echo "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$system_dlls"; then
      echo "FAIL $name imports $dll, which a clean Windows machine does not have"
      failed=1
    fi
  done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")

  flags=$((16#$(sed -n 's/^DllCharacteristics[[:space:]]*//p' <<<"$headers")))
  (( flags & 0x40 )) || { echo "FAIL $name: no DYNAMIC_BASE (ASLR)"; failed=1; }
  (( flags & 0x100 )) || { echo "FAIL $name: no NX_COMPAT (DEP)"; failed=1; }
  grep -qF 'Base Relocation Directory [.reloc]' <<<"$headers" ||
    { echo "FAIL $name: relocations stripped, so ASLR cannot move it"; failed=1; }
  grep -Eq "^Subsystem[[:space:]]+[0-9a-f]+[[:space:]]+\($subsystem\)" <<<"$headers" ||
    { echo "FAIL $name: not a $subsystem program"; failed=1; }
  echo "checked $name"
done
exit $failed
