#pragma once

#include "process/process_identity.h"

#include <vector>

// The list view keeps its selection by row position. A refresh can move a
// process to another row, so the selection is carried across by process, so
// that a newcomer under a reused identifier does not inherit it.
struct SelectionMemo {
    std::vector<int> selectedRows; // ascending, as the list gave them
    std::vector<ProcessIdentity> selectedProcesses;
    int focusedRow = -1;
    bool focusTracked = false;
    ProcessIdentity focusedProcess;

    bool empty() const { return selectedProcesses.empty() && !focusTracked; }
};
