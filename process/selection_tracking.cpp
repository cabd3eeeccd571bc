#include "process/selection_tracking.h"

#include "ui/list_view.h"

namespace {

bool IsSameProcess(const PROCESSENTRY32 &row, const TrackedProcess &process)
{
    return row.th32ProcessID == process.processId && process.imageName == row.szExeFile;
}

TrackedProcess TrackedFrom(const PROCESSENTRY32 &row)
{
    return TrackedProcess{row.th32ProcessID, row.szExeFile};
}

// Where the process stands in the table, -1 when it is gone.
int FindRow(const ProcessTableRecord &table, const TrackedProcess &process)
{
    int row = table.PositionOf(process.processId);
    const PROCESSENTRY32 *entry = table.RowAt(row);
    return entry && IsSameProcess(*entry, process) ? row : -1;
}

} // namespace

SelectionMemo RememberSelection(HWND list, const ProcessTableRecord &table)
{
    SelectionMemo memo = {};
    memo.focusedRow = -1;
    if (!list)
        return memo;

    for (int row = GetNextListItem(list, -1, LVNI_SELECTED); row >= 0;
         row = GetNextListItem(list, row, LVNI_SELECTED)) {
        const PROCESSENTRY32 *entry = table.RowAt(row);
        if (!entry)
            break;
        memo.selectedRows.push_back(row);
        memo.selectedProcesses.push_back(TrackedFrom(*entry));
    }

    memo.focusedRow = GetNextListItem(list, -1, LVNI_FOCUSED);
    if (const PROCESSENTRY32 *entry = table.RowAt(memo.focusedRow)) {
        memo.focusTracked = true;
        memo.focusedProcess = TrackedFrom(*entry);
    }
    return memo;
}

void RestoreSelection(HWND list, const ProcessTableRecord &table, const SelectionMemo &memo)
{
    if (!list || (memo.selectedProcesses.empty() && !memo.focusTracked))
        return;

    std::vector<int> rows;
    rows.reserve(memo.selectedProcesses.size());
    for (const TrackedProcess &process : memo.selectedProcesses)
        rows.push_back(FindRow(table, process));
    int focusedRow = memo.focusTracked ? FindRow(table, memo.focusedProcess) : -1;

    // The common case, nothing above the selection moved: leave the list alone.
    if (rows == memo.selectedRows && focusedRow == memo.focusedRow)
        return;

    SetListItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (int row : rows) {
        if (row >= 0)
            SetListItemState(list, row, LVIS_SELECTED, LVIS_SELECTED);
    }
    if (focusedRow >= 0) {
        SetListItemState(list, focusedRow, LVIS_FOCUSED, LVIS_FOCUSED);
        SetListSelectionMark(list, focusedRow);
    }
}
