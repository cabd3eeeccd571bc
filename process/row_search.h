#pragma once

#include "process/process_table.h"

#include <windows.h>
#include <commctrl.h>

// Answers the virtual list's LVN_ODFINDITEMA (sent when the user types in it)
// as a list with items of its own would: the first row from `start` on whose
// image name matches, case-insensitively, the whole text or, with LVFI_PARTIAL,
// its start; with LVFI_WRAP the search goes on from the top. -1 when none.
int FindRowByName(const ProcessTableRecord &table, const LVFINDINFOA &find, int start);
