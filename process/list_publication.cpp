#include "process/list_publication.h"

#include "ui/list_view.h"

#include <algorithm>

// Repaints the rows in view whose text differs (the list itself repaints rows
// that came or went at the end, and paints rows afresh as they scroll in; under
// Wine a redraw costs per row, in view or not), and visible rows whose path
// could not be read yet (a process that has just started may not list its
// modules at once). An unchanged count is not sent again: under Wine each
// LVM_SETITEMCOUNT costs milliseconds of scroll-bar work even when nothing
// moves. The view stays where the user scrolled it: rows must not move under
// the pointer.
void PublishTableToList(HWND list, const ProcessTableRecord &table)
{
    if (!list)
        return;
    int count = static_cast<int>(table.size());
    if (GetListItemCount(list) != count)
        SetListItemCount(list, count, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);

    const std::vector<int> &changed = table.changedRows();
    const PathCache &paths = table.paths();
    if (changed.empty() && !paths.AnyUnread())
        return;
    int top = GetListTopIndex(list);
    // The page's last row may show in part below the whole ones.
    int bottom = std::min(top + GetListCountPerPage(list), count - 1);

    // Between the first and the last change the rows have mostly shifted anyway.
    int first = changed.empty() ? 0 : std::max(changed.front(), top);
    int last = changed.empty() ? -1 : std::min(changed.back(), bottom);
    if (first <= last)
        RedrawListItems(list, first, last);

    if (!paths.AnyUnread())
        return;
    for (int row = top; row <= bottom; ++row) {
        if ((row < first || row > last) && paths.IsUnread(table.ListedAt(row)))
            RedrawListItems(list, row, row);
    }
}
