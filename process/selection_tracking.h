#pragma once

#include "process/process_table.h"
#include "process/selection_memo.h"

#include <windows.h>

// Reads the list's selection and focus against the table.
SelectionMemo RememberSelection(HWND list, const ProcessTableRecord &table);

// Selects and focuses the rows where the remembered processes now stand;
// processes that have gone lose their selection. Only rows whose state
// changes are touched: on a long list a clear-all and set-again walks every row.
void RestoreSelection(HWND list, const ProcessTableRecord &table, const SelectionMemo &memo);
