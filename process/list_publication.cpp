// The table's publication to the list (see list_publication.h). Calls the
// table and the list view's messages.
#include "process/list_publication.h"

#include "ui/list_view.h"

#include <algorithm>

namespace {

// A smaller count leaves the rows that went drawn; and at the end of the list
// the view scrolls back to fill its page without moving what it drew (so
// Wine's list does), so every row in view then shows another row's pixels.
// True when a row in view went or moved.
bool RepaintRowsThatWent(HWND list, int count, int countBefore, int topBefore)
{
    if (count >= countBefore)
        return false;
    if (GetListTopIndex(list) != topBefore) {
        InvalidateListFromRow(list, 0);
        // Nor does it draw its scroll bar and header anew for where it stands.
        RedrawListFrame(list);
        return true;
    }
    // The page's last row may show in part below the whole ones.
    if (count > topBefore + GetListCountPerPage(list))
        return false;
    InvalidateListFromRow(list, count);
    return true;
}

} // namespace

// Repaints the rows in view whose text differs, and those that went (the list
// paints rows afresh as they scroll in; under Wine a redraw costs per row, in
// view or not). An unchanged count
// is not sent again: under Wine each LVM_SETITEMCOUNT costs milliseconds of
// scroll-bar work even when nothing moves. The view stays where the user
// scrolled it: rows must not move under the pointer.
PublishedRows PublishTableToList(HWND list, const ProcessTableRecord &table)
{
    PublishedRows published;
    if (!list)
        return published;
    int count = static_cast<int>(table.size());
    int countBefore = GetListItemCount(list);
    const std::vector<int> &changed = table.changedRows();
    if (countBefore == count && changed.empty())
        return published;
    int top = GetListTopIndex(list);
    published.topBefore = top;
    if (countBefore != count) {
        SetListItemCount(list, count, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
        published.movedInView = RepaintRowsThatWent(list, count, countBefore, top);
        top = GetListTopIndex(list);
    }
    if (changed.empty())
        return published;
    // The page's last row may show in part below the whole ones.
    int bottom = std::min(top + GetListCountPerPage(list), count - 1);

    // Between the first and the last change the rows have mostly shifted anyway.
    int first = std::max(changed.front(), top);
    int last = std::min(changed.back(), bottom);
    if (first <= last) {
        RedrawListItems(list, first, last);
        published.movedInView = true;
    }
    return published;
}

// A process that has just started may not list its modules at once, and some
// list them only later: each refresh tries the rows in view again, with no end
// while they are listed, and repaints those found. Rows out of view are not
// tried; the list's paint tries those that come into view since (see
// PrepareRowsComingIntoView), and another program's request for one tries it
// then, as nothing drawn changes. A cell's request for a row in view only
// answers with what is known.
void RetryUnreadPathsInView(HWND list, ProcessTableRecord &table)
{
    PathCache &paths = table.paths();
    if (!list || !paths.AnyUnread())
        return;
    int top = GetListTopIndex(list);
    // The page's last row may show in part below the whole ones.
    int bottom = std::min(top + GetListCountPerPage(list), static_cast<int>(table.size()) - 1);
    for (int row = top; row <= bottom; ++row) {
        if (paths.Retry(table.ListedAt(row)))
            RedrawListItems(list, row, row);
    }
}
