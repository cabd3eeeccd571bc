#pragma once

#include "tests/support/process_snapshot.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// The process list read through its cells, however they are read: in this
// process or in another.
using CellReader = std::function<std::string(int row, int column)>;

// Every row as (PID, parent, image name).
std::vector<SnapshotRow> RowsShown(int count, const CellReader &cell);
// The row whose "PID" cell shows the identifier, -1 when none does.
int RowShowing(int count, DWORD processId, const CellReader &cell);
