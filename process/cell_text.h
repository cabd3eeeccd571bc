#pragma once

#include "ui/window_system.h"

// Column positions of the process list.
enum ProcessColumn {
    kColumnImageName = 0,
    kColumnParentId = 1,
    kColumnProcessId = 2,
    kColumnPath = 3,
};

// Answers one LVN_GETDISPINFOA request of the virtual list from ProcessTable.
void GetCellText(NMLVDISPINFOA *request);
