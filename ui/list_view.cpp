/*
 * Wraps list-view messages in plain calls and keeps no state between them. Each is sent with
 * SendMessageA, so the list has handled it by the time the call returns. Where a row's rectangle
 * is wanted, LVIR_BOUNDS goes into its left field first, and the list writes its answer over it.
 */
#include "ui/list_view.h"

int GetListItemCount(HWND list)
{
    if (!list)
        return 0;
    return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
}

void SetListItemCount(HWND list, int count, DWORD flags)
{
    if (list)
        SendMessageA(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), static_cast<LPARAM>(flags));
}

void RedrawListItems(HWND list, int first, int last)
{
    if (list)
        SendMessageA(list, LVM_REDRAWITEMS, static_cast<WPARAM>(first), static_cast<LPARAM>(last));
}

void InvalidateListFromRow(HWND list, int row)
{
    if (!list)
        return;
    RECT client = {};
    GetClientRect(list, &client);
    // The row above it ends where this one starts, whether or not it exists.
    RECT above = {};
    above.left = LVIR_BOUNDS;
    // With row 3, and row 2 ending at 80, repainting starts at 80. If row 2 is scrolled off above,
    // its negative bottom gives way to the client top. For row 0, or when no rectangle comes back,
    // the whole client area is repainted.
    if (row > 0 && SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(row - 1), reinterpret_cast<LPARAM>(&above)))
        client.top = above.bottom > client.top ? above.bottom : client.top;
    InvalidateRect(list, &client, TRUE);
}

void RedrawListFrame(HWND list)
{
    if (list)
        RedrawWindow(list, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOERASE | RDW_ALLCHILDREN);
}

int GetNextListItem(HWND list, int after, UINT flags)
{
    if (!list)
        return -1;
    int next = static_cast<int>(
        SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(after), MAKELPARAM(flags, 0)));
    // A window that has gone answers 0 to every message: an answer that does
    // not lie past the row asked from would keep a caller's walk going for ever.
    return next > after ? next : -1;
}

void SetListItemState(HWND list, int item, UINT state, UINT mask)
{
    if (!list)
        return;
    LVITEMA change = {};
    // Only bits in mask change: LVIS_SELECTED with state 0 drops the highlight and leaves the
    // focus alone.
    change.stateMask = mask;
    change.state = state;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&change));
}

int GetListSelectionMark(HWND list)
{
    if (!list)
        return -1;
    return static_cast<int>(SendMessageA(list, LVM_GETSELECTIONMARK, 0, 0));
}

void SetListSelectionMark(HWND list, int item)
{
    if (list)
        SendMessageA(list, LVM_SETSELECTIONMARK, 0, static_cast<LPARAM>(item));
}

int GetListTopIndex(HWND list)
{
    if (!list)
        return 0;
    return static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
}

bool GetListRowRect(HWND list, int row, RECT &rect)
{
    // The caller's rect stays untouched here; past this point it is overwritten even on failure.
    if (!list)
        return false;
    rect = RECT{};
    rect.left = LVIR_BOUNDS;
    return SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect)) != 0;
}

int GetListCountPerPage(HWND list)
{
    if (!list)
        return 0;
    return static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
}

void ScrollListToTop(HWND list, int row)
{
    if (!list)
        return;
    RECT item = {};
    item.left = LVIR_BOUNDS;
    if (!SendMessageA(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item)))
        return;
    // In report view LVM_SCROLL counts pixels: from top row 5 to row 12 at 17 pixels each is 119.
    // A row above the top gives a negative distance, which scrolls back up.
    int rows = row - GetListTopIndex(list);
    SendMessageA(list, LVM_SCROLL, 0, static_cast<LPARAM>(rows * (item.bottom - item.top)));
}
