#include "process/selection_tracking.h"

#include "ui/list_view.h"

#include <algorithm>
#include <iterator>

namespace {

// Where the process stands in the table, -1 when it is gone.
int FindRow(const ProcessTableRecord &table, const ProcessIdentity &process)
{
    int row = table.PositionOf(process.processId);
    const PROCESSENTRY32 *entry = table.RowAt(row);
    return entry && process.Names(*entry) ? row : -1;
}

} // namespace

SelectionMemo RememberSelection(HWND list, const ProcessTableRecord &table)
{
    SelectionMemo memo;
    if (!list)
        return memo;

    for (int row = GetNextListItem(list, -1, LVNI_SELECTED); row >= 0;
         row = GetNextListItem(list, row, LVNI_SELECTED)) {
        const PROCESSENTRY32 *entry = table.RowAt(row);
        if (!entry)
            break;
        memo.selectedRows.push_back(row);
        memo.selectedProcesses.push_back(ProcessIdentity::Of(*entry));
    }

    memo.focusedRow = GetNextListItem(list, -1, LVNI_FOCUSED);
    if (const PROCESSENTRY32 *entry = table.RowAt(memo.focusedRow)) {
        memo.focusTracked = true;
        memo.focusedProcess = ProcessIdentity::Of(*entry);
    }
    return memo;
}

void RestoreSelection(HWND list, const ProcessTableRecord &table, const SelectionMemo &memo)
{
    if (!list || memo.empty())
        return;

    std::vector<int> rows;
    rows.reserve(memo.selectedProcesses.size());
    for (const ProcessIdentity &process : memo.selectedProcesses) {
        int row = FindRow(table, process);
        if (row >= 0)
            rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    int focusedRow = memo.focusTracked ? FindRow(table, memo.focusedProcess) : -1;

    // Rows past the new count left the list with their state.
    int count = static_cast<int>(table.size());
    const std::vector<int> &before = memo.selectedRows;
    std::vector<int> unselect;
    std::set_difference(before.begin(), before.end(), rows.begin(), rows.end(), std::back_inserter(unselect));
    std::vector<int> select;
    std::set_difference(rows.begin(), rows.end(), before.begin(), before.end(), std::back_inserter(select));
    for (int row : unselect) {
        if (row < count)
            SetListItemState(list, row, 0, LVIS_SELECTED);
    }
    // Each state change costs the list a fraction of a millisecond: a newly
    // selected row that also takes the focus gets both in one.
    bool focusMoves = focusedRow != memo.focusedRow;
    for (int row : select) {
        bool takesFocus = focusMoves && row == focusedRow;
        UINT change = takesFocus ? LVIS_SELECTED | LVIS_FOCUSED : LVIS_SELECTED;
        SetListItemState(list, row, change, change);
        if (takesFocus) {
            SetListSelectionMark(list, row);
            focusMoves = false;
        }
    }

    if (!focusMoves)
        return;
    if (focusedRow >= 0) {
        // The list keeps one focused row: focusing this one unfocuses the old.
        SetListItemState(list, focusedRow, LVIS_FOCUSED, LVIS_FOCUSED);
        SetListSelectionMark(list, focusedRow);
    } else if (memo.focusedRow >= 0 && memo.focusedRow < count) {
        SetListItemState(list, memo.focusedRow, 0, LVIS_FOCUSED);
    }
}
