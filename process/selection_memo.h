#pragma once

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
    std::vector<int> selectedRows; // ascending, as the list gave them
    std::vector<TrackedProcess> selectedProcesses;
    int focusedRow = -1;
    bool focusTracked = false;
    TrackedProcess focusedProcess;

    bool empty() const { return selectedProcesses.empty() && !focusTracked; }
};
