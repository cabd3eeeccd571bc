#include "process/list_publication.h"

#include "ui/list_view.h"

#include <algorithm>

namespace {

// A smaller count leaves the rows that went drawn; and at the end of the list
// the view scrolls back to fill its page without moving what it drew (so
// Wine's list does), so every row in view then shows another row's pixels.
void RepaintRowsThatWent(HWND list, int count, int countBefore, int topBefore)
{
    if (count >= countBefore)
        return;
    if (GetListTopIndex(list) != topBefore) {
        InvalidateListFromRow(list, 0);
        return;
    }
    // The page's last row may show in part below the whole ones.
    if (count <= topBefore + GetListCountPerPage(list))
        InvalidateListFromRow(list, count);
}

} // namespace

// Repaints the rows in view whose text differs, and those that went (the list
// paints rows afresh as they scroll in; under Wine a redraw costs per row, in
// view or not), and visible rows whose path could not be read yet (a process that has just started may not list its
// modules at once). An unchanged count is not sent again: under Wine each
// LVM_SETITEMCOUNT costs milliseconds of scroll-bar work even when nothing
// moves. The view stays where the user scrolled it: rows must not move under
// the pointer.
void PublishTableToList(HWND list, const ProcessTableRecord &table)
{
    if (!list)
        return;
    int count = static_cast<int>(table.size());
    int countBefore = GetListItemCount(list);
    if (countBefore != count) {
        int topBefore = GetListTopIndex(list);
        SetListItemCount(list, count, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
        RepaintRowsThatWent(list, count, countBefore, topBefore);
    }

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
