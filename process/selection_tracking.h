#pragma once

#include "process/process_table.h"

#include <windows.h>

#include <string>
#include <vector>

// The list view keeps its selection by row position. A refresh can move a
// process to another row, so the selection is carried across by process:
// identifier plus image name, so that a reused identifier does not inherit it.
struct TrackedProcess {
    DWORD processId;
    std::string imageName;
};

struct SelectionMemo {
    std::vector<int> selectedRows;
    std::vector<TrackedProcess> selectedProcesses;
    int focusedRow;
    bool focusTracked;
    TrackedProcess focusedProcess;
};

// Reads the list's selection and focus against the table.
SelectionMemo RememberSelection(HWND list, const ProcessTableRecord &table);

// Selects and focuses the rows where the remembered processes now stand;
// processes that have gone lose their selection.
void RestoreSelection(HWND list, const ProcessTableRecord &table, const SelectionMemo &memo);
