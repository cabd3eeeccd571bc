// The highlight between the list and the table: read from the list, kept by
// process, put back by row. Calls the table and the list view's messages.
#pragma once

#include "process/process_table.h"
#include "process/selection_memo.h"

#include <windows.h>

#include <vector>

// The list's highlight and focus as it has them now.
ListSelection ReadListSelection(HWND list);

// The processes that the highlighted rows show in the table.
SelectionMemo RememberSelection(const ProcessTableRecord &table, const ListSelection &shown);

// Selects and focuses the rows where the remembered processes now stand;
// processes that have gone lose their selection. shown is what the list
// highlights now: only rows whose state changes are touched, since on a long
// list a clear-all and set-again walks every row. Returns the rows
// highlighted now, ascending.
std::vector<int> RestoreSelection(HWND list, const ProcessTableRecord &table, const SelectionMemo &memo,
                                  const ListSelection &shown);
