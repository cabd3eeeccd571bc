// Selection tracking (see selection_tracking.h). Calls the table and the list
// view's messages.
#include "process/selection_tracking.h"

#include "ui/list_view.h"

#include <algorithm>
#include <iterator>

namespace {

// Where the process stands in the table, -1 when it is gone. A process whose
// creation time was never read is the one the row that shows it turns out to
// be once it is read: nothing else can tell.
int FindRow(const ProcessTableRecord &table, const ProcessIdentity &process)
{
    if (process.created != kUnknownCreationTime)
        return table.PositionOfProcess(process);
    int row = table.PositionOf(process.processId);
    ListedProcess listed = table.ListedAt(row);
    return listed.row && process.Resembles(listed) ? row : -1;
}

// A Shift range goes on from the process it started at, wherever that stands
// now; with that process gone it has no start. The list may have moved the
// mark itself as rows were selected, so it is compared with the list's own.
void PlaceSelectionMark(HWND list, int row, int listsMark)
{
    if (row != listsMark)
        SetListSelectionMark(list, row);
}

} // namespace

ListSelection ReadListSelection(HWND list)
{
    ListSelection shown;
    if (!list)
        return shown;
    for (int row = GetNextListItem(list, -1, LVNI_SELECTED); row >= 0;
         row = GetNextListItem(list, row, LVNI_SELECTED))
        shown.selectedRows.push_back(row);
    shown.focusedRow = GetNextListItem(list, -1, LVNI_FOCUSED);
    shown.markRow = GetListSelectionMark(list);
    return shown;
}

SelectionMemo RememberSelection(const ProcessTableRecord &table, const ListSelection &shown)
{
    SelectionMemo memo;
    for (int row : shown.selectedRows) {
        ListedProcess listed = table.ListedAt(row);
        if (!listed.row)
            break;
        memo.selected.push_back(SelectionMemo::Entry{row, ProcessIdentity::Of(listed)});
    }
    ListedProcess focused = table.ListedAt(shown.focusedRow);
    if (focused.row) {
        memo.focusTracked = true;
        memo.focused = SelectionMemo::Entry{shown.focusedRow, ProcessIdentity::Of(focused)};
    }
    ListedProcess anchor = table.ListedAt(shown.markRow);
    if (anchor.row) {
        memo.markTracked = true;
        memo.mark = SelectionMemo::Entry{shown.markRow, ProcessIdentity::Of(anchor)};
    }
    return memo;
}

std::vector<int> RestoreSelection(HWND list, const ProcessTableRecord &table, const SelectionMemo &memo,
                                  const ListSelection &shown)
{
    // Nothing remembered and nothing shown: the usual refresh at rest.
    if (!list || (memo.empty() && shown.selectedRows.empty() && shown.focusedRow < 0 && shown.markRow < 0))
        return std::vector<int>();

    std::vector<int> rows;
    rows.reserve(memo.selected.size());
    for (const SelectionMemo::Entry &entry : memo.selected) {
        int row = FindRow(table, entry.process);
        if (row >= 0)
            rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    int focusedRow = memo.focusTracked ? FindRow(table, memo.focused.process) : -1;

    // Rows past the new count left the list with their state.
    int count = static_cast<int>(table.size());
    // The list brings a newly focused row into view; rows must not move under
    // the pointer, so the view goes back to where the user left it.
    int top = GetListTopIndex(list);
    const std::vector<int> &before = shown.selectedRows;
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
    bool focusMoves = focusedRow != shown.focusedRow;
    for (int row : select) {
        bool takesFocus = focusMoves && row == focusedRow;
        UINT change = takesFocus ? LVIS_SELECTED | LVIS_FOCUSED : LVIS_SELECTED;
        SetListItemState(list, row, change, change);
        if (takesFocus)
            focusMoves = false;
    }

    if (focusMoves && focusedRow >= 0) {
        // The list keeps one focused row: focusing this one unfocuses the old.
        SetListItemState(list, focusedRow, LVIS_FOCUSED, LVIS_FOCUSED);
    } else if (focusMoves && shown.focusedRow >= 0 && shown.focusedRow < count) {
        SetListItemState(list, shown.focusedRow, 0, LVIS_FOCUSED);
    }
    bool statesChanged = !select.empty() || !unselect.empty() || focusedRow != shown.focusedRow;
    PlaceSelectionMark(list, memo.markTracked ? FindRow(table, memo.mark.process) : -1,
                       statesChanged ? GetListSelectionMark(list) : shown.markRow);
    if ((!select.empty() || focusMoves) && GetListTopIndex(list) != top)
        ScrollListToTop(list, top);
    return rows;
}
