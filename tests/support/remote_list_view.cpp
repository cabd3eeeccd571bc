/*
 * Reads and drives a list view in another process through one block of memory allocated there. The
 * block holds an LVITEMA followed by the text buffer, and both Text and Select overwrite its
 * front, so calls on one object must not overlap. Check ok() before using them.
 */
#include "tests/support/remote_list_view.h"

#include "tests/support/list_rows.h"

#include <commctrl.h>

namespace {
const SIZE_T kRemoteSize = sizeof(LVITEMA) + 512;
}

RemoteListView::RemoteListView(HANDLE process, HWND list) : process_(process), list_(list)
{
    remote_ = static_cast<BYTE *>(VirtualAllocEx(process_, nullptr, kRemoteSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

RemoteListView::~RemoteListView()
{
    if (remote_)
        VirtualFreeEx(process_, remote_, 0, MEM_RELEASE);
}

int RemoteListView::Count() const
{
    return static_cast<int>(SendMessageA(list_, LVM_GETITEMCOUNT, 0, 0));
}

std::string RemoteListView::Text(int row, int column) const
{
    LVITEMA item = {};
    item.iSubItem = column;
    // An address in the other process, just past the structure: the list writes the text there,
    // and it has no meaning here.
    item.pszText = reinterpret_cast<char *>(remote_ + sizeof(LVITEMA));
    item.cchTextMax = kTextSize;
    char text[kTextSize + 1] = {};
    if (!WriteProcessMemory(process_, remote_, &item, sizeof item, nullptr))
        return "(unwritable)";
    SendMessageA(list_, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(remote_));
    // SendMessageA returns after the list has answered, so the text is ready. The local array is
    // one byte longer and zeroed, which keeps it terminated.
    ReadProcessMemory(process_, remote_ + sizeof(LVITEMA), text, kTextSize, nullptr);
    return text;
}

std::vector<SnapshotRow> RemoteListView::Rows() const
{
    return RowsShown(Count(), [this](int row, int column) { return Text(row, column); });
}

int RemoteListView::RowOf(DWORD processId) const
{
    return RowShowing(Count(), processId, [this](int row, int column) { return Text(row, column); });
}

void RemoteListView::Select(int row) const
{
    LVITEMA item = {};
    // The row comes from the message's wParam. Rows selected earlier stay selected in a list that
    // allows several.
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    WriteProcessMemory(process_, remote_, &item, sizeof item, nullptr);
    SendMessageA(list_, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(remote_));
}
