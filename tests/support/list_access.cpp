#include "tests/support/list_access.h"

#include "tests/support/list_rows.h"

#include <commctrl.h>

std::string ListCellText(HWND list, int row, int column, int bufferSize)
{
    // One byte more than the list is told of, so the text is terminated even if all of bufferSize
    // is filled.
    std::vector<char> buffer(bufferSize + 1, '\0');
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = buffer.data();
    item.cchTextMax = bufferSize;
    SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    return std::string(buffer.data());
}

std::wstring ListCellTextW(HWND list, int row, int column)
{
    wchar_t buffer[1024] = {};
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 1024;
    SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return buffer;
}

int ListItemCount(HWND list)
{
    return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
}

int ListRowShowing(HWND list, DWORD processId)
{
    return RowShowing(ListItemCount(list), processId,
                      [list](int row, int column) { return ListCellText(list, row, column); });
}

std::vector<SnapshotRow> ListRows(HWND list)
{
    return RowsShown(ListItemCount(list), [list](int row, int column) { return ListCellText(list, row, column); });
}

void SelectListRows(HWND list, const std::vector<int> &rows)
{
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // State 0 under this mask, sent to item -1, clears each row first. With no rows given, nothing
    // stays selected or focused.
    item.state = 0;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    for (int row : rows) {
        item.state = row == rows.front() ? LVIS_SELECTED | LVIS_FOCUSED : LVIS_SELECTED;
        SendMessageA(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
    }
}

std::vector<int> SelectedListRows(HWND list)
{
    // Each search begins after the row it is given, so -1 includes row 0 and the rows come out in
    // ascending order.
    std::vector<int> rows;
    for (int row = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
         row >= 0; row = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, row, LVNI_SELECTED)))
        rows.push_back(row);
    return rows;
}

int FocusedListRow(HWND list)
{
    return static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

int ListSelectionMark(HWND list)
{
    return static_cast<int>(SendMessageA(list, LVM_GETSELECTIONMARK, 0, 0));
}

namespace {

// The list reads the modifiers from the key state, as for a real key.
void HoldKeys(unsigned held)
{
    // Starts from the current state, so keys other than Shift and Control keep theirs; 0x80 is the
    // bit for a key that is down.
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = (held & kShift) ? 0x80 : 0;
    keys[VK_CONTROL] = (held & kControl) ? 0x80 : 0;
    SetKeyboardState(keys);
}

void DispatchPosted()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

} // namespace

void PressListKey(HWND list, UINT virtualKey, unsigned held)
{
    HoldKeys(held);
    PostMessageA(list, WM_KEYDOWN, virtualKey, 1);
    // Repeat count 1, with bits 30 and 31 set: the key was down and is being released.
    PostMessageA(list, WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
    DispatchPosted();
    // Only after the dispatch, because the list looks at the key state while it handles the
    // messages.
    HoldKeys(kNoKeys);
}

void PostListClick(HWND list, int row, unsigned held)
{
    RECT cell = {};
    // The message reads from left which part of the item is wanted, then overwrites the rectangle
    // with the answer.
    cell.left = LVIR_LABEL;
    SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
    LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    WPARAM keys = ((held & kShift) ? MK_SHIFT : 0) | ((held & kControl) ? MK_CONTROL : 0);
    PostMessageA(list, WM_LBUTTONDOWN, keys | MK_LBUTTON, at);
    // Without MK_LBUTTON, as the button is no longer down at its release.
    PostMessageA(list, WM_LBUTTONUP, keys, at);
}

void ClickListRow(HWND list, int row, unsigned held)
{
    HoldKeys(held);
    PostListClick(list, row, held);
    DispatchPosted();
    HoldKeys(kNoKeys);
}

namespace {

// One press is held at a time, as by one hand on one mouse.
HWND heldWindow = nullptr;
LPARAM heldAt = 0;

LRESULT CALLBACK KeepMovesOnTheHeldButton(int code, WPARAM removal, LPARAM message)
{
    MSG *arriving = reinterpret_cast<MSG *>(message);
    if (code == HC_ACTION && arriving->message == WM_MOUSEMOVE && arriving->hwnd == heldWindow) {
        arriving->wParam |= MK_LBUTTON;
        arriving->lParam = heldAt;
    }
    return CallNextHookEx(nullptr, code, removal, message);
}

} // namespace

HeldButton::HeldButton(HWND window, LPARAM at)
{
    heldWindow = window;
    heldAt = at;
    hook_ = SetWindowsHookExA(WH_GETMESSAGE, KeepMovesOnTheHeldButton, nullptr, GetCurrentThreadId());
}

HeldButton::~HeldButton()
{
    if (hook_)
        UnhookWindowsHookEx(hook_);
    heldWindow = nullptr;
}
