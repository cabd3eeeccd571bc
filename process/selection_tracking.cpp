#include "process/selection_tracking.h"

#include "app/shell_state.h"
#include "process/process_table.h"

namespace {

int NextListItem(int after, UINT flags)
{
    return static_cast<int>(SendMessageA(ShellState.listView, LVM_GETNEXTITEM,
                                         static_cast<WPARAM>(after), MAKELPARAM(flags, 0)));
}

void SetRowState(int row, UINT state, UINT mask)
{
    LVITEMA item = {};
    item.stateMask = mask;
    item.state = state;
    SendMessageA(ShellState.listView, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
}

bool IsSameProcess(const PROCESSENTRY32 &row, const TrackedProcess &process)
{
    return row.th32ProcessID == process.processId && process.imageName == row.szExeFile;
}

// Where the process stands in the current table, -1 when it is gone.
int FindRow(const TrackedProcess &process)
{
    int row = ProcessTable.PositionOf(process.processId);
    const PROCESSENTRY32 *entry = ProcessTable.RowAt(row);
    return entry && IsSameProcess(*entry, process) ? row : -1;
}

} // namespace

SelectionMemo RememberSelection()
{
    SelectionMemo memo = {};
    memo.focusedRow = -1;
    if (!ShellState.listView)
        return memo;

    for (int row = NextListItem(-1, LVNI_SELECTED); row >= 0; row = NextListItem(row, LVNI_SELECTED)) {
        const PROCESSENTRY32 *entry = FindProcessRow(row);
        if (!entry)
            break;
        memo.selectedRows.push_back(row);
        memo.selectedProcesses.push_back(TrackedProcess{entry->th32ProcessID, entry->szExeFile});
    }

    memo.focusedRow = NextListItem(-1, LVNI_FOCUSED);
    if (const PROCESSENTRY32 *entry = FindProcessRow(memo.focusedRow)) {
        memo.focusTracked = true;
        memo.focusedProcess = TrackedProcess{entry->th32ProcessID, entry->szExeFile};
    }
    return memo;
}

void RestoreSelection(const SelectionMemo &memo)
{
    if (!ShellState.listView || (memo.selectedProcesses.empty() && !memo.focusTracked))
        return;

    std::vector<int> rows;
    rows.reserve(memo.selectedProcesses.size());
    for (const TrackedProcess &process : memo.selectedProcesses)
        rows.push_back(FindRow(process));
    int focusedRow = memo.focusTracked ? FindRow(memo.focusedProcess) : -1;

    // The common case, nothing above the selection moved: leave the list alone.
    if (rows == memo.selectedRows && focusedRow == memo.focusedRow)
        return;

    SetRowState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (int row : rows) {
        if (row >= 0)
            SetRowState(row, LVIS_SELECTED, LVIS_SELECTED);
    }
    if (focusedRow >= 0) {
        SetRowState(focusedRow, LVIS_FOCUSED, LVIS_FOCUSED);
        SendMessageA(ShellState.listView, LVM_SETSELECTIONMARK, 0, focusedRow);
    }
}
