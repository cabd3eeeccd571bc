// What the list drew, and the aiming of presses (see drawn_rows.h). Calls the
// table and the list view's messages.
#include "process/drawn_rows.h"

#include "ui/list_view.h"

void ShowMovedRows(HWND list, const ProcessTableRecord &table, int topBefore, DrawnRows &drawn)
{
    if (!list)
        return;
    drawn.rows.clear();
    // The page's last row may show in part below the whole ones.
    int lines = GetListCountPerPage(list) + 1;
    for (int line = 0; line < lines; ++line) {
        ListedProcess listed = table.ListedAt(topBefore + line, ProcessTableRecord::Listing::kBeforeRebuild);
        if (!listed.row)
            break;
        drawn.rows.push_back(ProcessIdentity::Of(listed));
    }
    UpdateWindow(list);
    // A press stamped with the tick in which the repaint ended may have been
    // made before it, and no hand answers a picture within a tick: the rows
    // count as replaced from the next tick on.
    DWORD painted = GetTickCount();
    DWORD next = painted;
    while (next == painted) {
        Sleep(0);
        next = GetTickCount();
    }
    drawn.replacedBefore = drawn.replacedAt;
    drawn.replacedAt = next;
    drawn.any = true;
}

bool AimPressAtDrawnRow(HWND list, const ProcessTableRecord &table, const DrawnRows &drawn, LONG time,
                        LPARAM &point)
{
    // A press made after the repaint was aimed at what it shows.
    DWORD pressed = static_cast<DWORD>(time);
    if (!drawn.any || !TickEarlier(pressed, drawn.replacedAt))
        return true;
    // Made before the move before that: what was drawn then is not kept.
    if (TickEarlier(pressed, drawn.replacedBefore))
        return false;
    int top = GetListTopIndex(list);
    RECT first = {};
    if (!GetListRowRect(list, top, first))
        return false;
    int x = static_cast<short>(LOWORD(point));
    int y = static_cast<short>(HIWORD(point));
    int height = first.bottom - first.top;
    if (y < first.top || height <= 0)
        return true;
    size_t line = static_cast<size_t>((y - first.top) / height);
    if (line >= drawn.rows.size())
        return false;
    int row = table.PositionOfProcess(drawn.rows[line]);
    if (row < top || row >= top + GetListCountPerPage(list))
        return false;
    point = MAKELPARAM(x, first.top + (row - top) * height + height / 2);
    return true;
}

int ListRowAtPoint(HWND list, LPARAM point)
{
    int top = GetListTopIndex(list);
    RECT first = {};
    if (!GetListRowRect(list, top, first))
        return -1;
    int y = static_cast<short>(HIWORD(point));
    int height = first.bottom - first.top;
    if (y < first.top || height <= 0)
        return -1;
    int row = top + (y - first.top) / height;
    return row < GetListItemCount(list) ? row : -1;
}

LPARAM PointOnListRow(HWND list, int row, LPARAM point)
{
    RECT rect = {};
    if (!GetListRowRect(list, row, rect))
        return point;
    return MAKELPARAM(static_cast<short>(LOWORD(point)), (rect.top + rect.bottom) / 2);
}
