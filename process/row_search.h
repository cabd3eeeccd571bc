// The list's find requests, answered from the table's names. Calls the table
// and the wide text conversion.
#pragma once

#include "process/process_table.h"

#include <windows.h>

// Answers the virtual list's find requests (LVN_ODFINDITEM, sent when the user
// types in it or a client asks LVM_FINDITEM) as a list with items of its own
// would: the first row from `start` on whose image name matches the text
// without regard to case, whole or, with LVFI_PARTIAL or LVFI_SUBSTRING, its
// start; with LVFI_WRAP the search goes on from the top. -1 when none.
int FindRowByName(const ProcessTableRecord &table, UINT flags, const wchar_t *text, int start);

// Whether a find request searches by text; only then does its psz point to any.
// A search by item data (LVFI_PARAM, with any other flag) does not.
bool IsTextSearch(UINT flags);
