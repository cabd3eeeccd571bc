#include "process/list_publication.h"

#include "ui/list_view.h"

#include <algorithm>

// Repaints rows whose text differs (the list itself repaints rows that came or
// went at the end), and visible rows whose path could not be read yet (a
// process that has just started may not list its modules at once). An
// unchanged count is not sent again: under Wine each LVM_SETITEMCOUNT costs
// milliseconds of scroll-bar work even when nothing moves.
void PublishTableToList(HWND list, const ProcessTableRecord &table)
{
    if (!list)
        return;
    int count = static_cast<int>(table.size());
    if (GetListItemCount(list) != count)
        SetListItemCount(list, count, LVSICF_NOINVALIDATEALL);

    const std::vector<int> &changed = table.changedRows();
    int first = changed.empty() ? -1 : changed.front();
    int last = changed.empty() ? -1 : std::min(changed.back(), count - 1);
    // Between the first and the last change the rows have mostly shifted anyway.
    if (first >= 0 && first <= last)
        RedrawListItems(list, first, last);

    const PathCache &paths = table.paths();
    if (!paths.AnyUnread())
        return;
    int top = GetListTopIndex(list);
    int visible = GetListCountPerPage(list) + 1;
    for (int row = top; row < top + visible && row < count; ++row) {
        if ((first < 0 || row < first || row > last) && paths.IsUnread(*table.RowAt(row)))
            RedrawListItems(list, row, row);
    }
}
