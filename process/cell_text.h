// The cells of the process list: what each column shows for a row, answered
// from the table. Calls the table and its path cache; only answers.
#pragma once

#include <windows.h>
#include <commctrl.h>

// Column positions of the process list.
enum ProcessColumn {
    kColumnImageName,
    kColumnParentId,
    kColumnProcessId,
    kColumnPath,
    kColumnCount
};

// Answers one LVN_GETDISPINFOA request of the virtual list from ProcessTable.
void GetCellText(NMLVDISPINFOA *request);
