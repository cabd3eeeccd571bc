#include "ui/processes_page.h"

#include "app/shell_state.h"
#include "process/cell_text.h"
#include "process/highlight.h"
#include "process/process_table.h"
#include "process/refresh.h"
#include "process/row_search.h"
#include "process/wide_text.h"
#include "res/resource.h"
#include "ui/list_keyboard.h"
#include "ui/list_view.h"
#include "ui/window_system.h"

#include <commctrl.h>

#include <cstring>
#include <string>

namespace {

const DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
const DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | LVS_OWNERDATA | LVS_SHOWSELALWAYS | LVS_REPORT;

struct ColumnSpec {
    const char *heading;
    int width; // at the base DPI
    int format;
};

const ColumnSpec kColumns[kColumnCount] = {
    {"Image Name", 150, LVCFMT_LEFT},
    {"PPID", 50, LVCFMT_RIGHT},
    {"PID", 50, LVCFMT_RIGHT},
    {"Path", 200, LVCFMT_LEFT},
};

void InsertColumns(HWND list)
{
    LVCOLUMNA column = {};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    for (int position = kColumnImageName; position < kColumnCount; ++position) {
        const ColumnSpec &wanted = kColumns[position];
        column.fmt = wanted.format;
        column.cx = ScaleToDpi(wanted.width, ShellState.layout.dpi);
        column.pszText = const_cast<char *>(wanted.heading);
        SendMessageA(list, LVM_INSERTCOLUMNA, position, reinterpret_cast<LPARAM>(&column));
    }
}

bool IsMouseButton(UINT message)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_RBUTTONUP:
        return true;
    default:
        return false;
    }
}

// The user's presses and keys, with which the list changes its highlight.
bool IsListInput(UINT message)
{
    return IsMouseButton(message) || message == WM_KEYDOWN || message == WM_CHAR;
}

// A press is dispatched after any refresh that ran while the user pressed,
// and the rows may have moved under the pointer meanwhile: it is aimed at the
// row that was drawn there, and so is its release.
LRESULT CALLBACK ProcessListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN && wParam == VK_DELETE)
        return OnListDeleteKey(list, lParam);
    // The release goes where its press went: the list completes a click on a
    // highlighted row only where the button came up on it. A press sent
    // rather than posted is made as it arrives (see InputTime).
    if (IsMouseButton(message) &&
        !AimPressAtWhatWasDrawn(list, message, wParam, static_cast<LONG>(InputTime(list, message)), lParam)) {
        // What was drawn there is gone or out of sight: the press lands on
        // nothing, and a plain one takes the highlight off every row, as a
        // press below the rows does.
        bool press = message != WM_LBUTTONUP && message != WM_RBUTTONUP;
        if (press && !(wParam & (MK_CONTROL | MK_SHIFT)))
            SetListItemState(list, -1, 0, LVIS_SELECTED);
        return 0;
    }
    // Rows that came into view since the last refresh (scrolled, or the list
    // made taller) are read as the refresh reads the rows in view, before they
    // are drawn; the cells' requests only answer.
    if (message == WM_PAINT)
        PrepareRowsComingIntoView(list);
    bool input = IsListInput(message);
    if (input)
        BeginListInput(list);
    LRESULT result = CallWindowProcW(ShellState.previousListProc, list, message, wParam, lParam);
    if (input)
        EndListInput(list);
    return result;
}

HWND CreateProcessList(HWND page)
{
    const LayoutRect &r = ShellState.layout.list;
    HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", kListStyle, r.x, r.y, r.width, r.height, page, nullptr,
                                ShellState.instance, nullptr);
    if (!list)
        return nullptr;
    LRESULT extended = SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, extended | LVS_EX_FULLROWSELECT);
    InsertColumns(list);
    ShellState.previousListProc = ReplaceWideWindowProc(list, ProcessListProc);
    return list;
}

// The item states that a change notification says changed; copied out, as
// the header is.
UINT ChangedItemStates(UINT code, LPARAM lParam)
{
    if (code == LVN_ODSTATECHANGED) {
        NMLVODSTATECHANGE range;
        std::memcpy(&range, reinterpret_cast<const void *>(lParam), sizeof range);
        return range.uNewState ^ range.uOldState;
    }
    NMLISTVIEW item;
    std::memcpy(&item, reinterpret_cast<const void *>(lParam), sizeof item);
    return (item.uChanged & LVIF_STATE) ? item.uNewState ^ item.uOldState : 0;
}

// A dialog procedure hands a notification's answer back through DWLP_MSGRESULT.
bool OnPageNotify(HWND page, LPARAM lParam)
{
    // Some notifications come packed (LVN_KEYDOWN's record has byte alignment),
    // so the common header is copied out rather than read in place.
    NMHDR common;
    if (!lParam)
        return false;
    std::memcpy(&common, reinterpret_cast<const void *>(lParam), sizeof common);
    if (!ShellState.listView || common.hwndFrom != ShellState.listView)
        return false;
    NMHDR *header = reinterpret_cast<NMHDR *>(lParam);
    switch (common.code) {
    case LVN_ITEMCHANGED:
    case LVN_ODSTATECHANGED:
        NoteListItemChanged(ShellState.listView, ChangedItemStates(common.code, lParam));
        return false;
    case LVN_GETDISPINFOA:
        GetCellText(reinterpret_cast<NMLVDISPINFOA *>(header));
        return true;
    case LVN_ODFINDITEMA: {
        // Unanswered, the list would take row 0 for the typed text.
        const auto *find = reinterpret_cast<NMLVFINDITEMA *>(header);
        // The text is read only when the flags say it is set.
        bool byText = IsTextSearch(find->lvfi.flags) && find->lvfi.psz;
        std::wstring text = byText ? WideFromActive(find->lvfi.psz) : std::wstring();
        SetWindowLongPtrA(page, DWLP_MSGRESULT,
                          FindRowByName(ProcessTable, find->lvfi.flags, byText ? text.c_str() : nullptr,
                                        find->iStart));
        return true;
    }
    case LVN_ODFINDITEMW: {
        // Wine's list sends the wide form even to a narrow parent.
        const auto *find = reinterpret_cast<NMLVFINDITEMW *>(header);
        SetWindowLongPtrA(page, DWLP_MSGRESULT,
                          FindRowByName(ProcessTable, find->lvfi.flags, find->lvfi.psz, find->iStart));
        return true;
    }
    default:
        return false;
    }
}

void ArmRefreshTimer(HWND page)
{
    SetTimer(page, kRefreshTimerId, kRefreshPeriodMs, RefreshTimerProc);
}

} // namespace

void CALLBACK RefreshTimerProc(HWND, UINT, UINT_PTR, DWORD)
{
    RefreshProcessTable();
}

// Even a tick that does nothing wakes the Wine server (or Windows) every
// second: resting, the page has no timer at all.
void RestProcessesPage()
{
    ShellState.pageResting = true;
    if (ShellState.page)
        KillTimer(ShellState.page, kRefreshTimerId);
}

void WakeProcessesPage()
{
    if (!ShellState.pageResting)
        return;
    ShellState.pageResting = false;
    if (ShellState.page)
        ArmRefreshTimer(ShellState.page);
    RefreshProcessTable();
}

void CreateProcessesPage()
{
    HWND tabStrip = ShellState.tabStrip;
    // A narrow dialog: the list then sends LVN_GETDISPINFOA, the form answered.
    HWND page = CreateDialogParamA(ShellState.instance, MAKEINTRESOURCEA(IDD_PROCESSES_PAGE), tabStrip,
                                   ProcessesPageProc, 0);
    ShellState.page = page;

    const LayoutRect &b = ShellState.layout.button;
    ShellState.button = CreateWindowExW(0, L"BUTTON", L"End Process", kButtonStyle, b.x, b.y, b.width, b.height,
                                        tabStrip, nullptr, ShellState.instance, nullptr);
    KeepKeyboardOffButton(ShellState.button);

    // Raises the page above the button and sends its first WM_SIZE, which arms the timer.
    const LayoutRect &p = ShellState.layout.page;
    SetWindowPos(page, HWND_TOP, p.x, p.y, p.width, p.height, SWP_SHOWWINDOW);

    if (page)
        ShellState.listView = CreateProcessList(page);
}

INT_PTR CALLBACK ProcessesPageProc(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        // Re-arming restarts the period, so a continuous resize defers the refresh.
        if (!ShellState.pageResting)
            ArmRefreshTimer(window);
        return TRUE;
    case WM_NOTIFY:
        return OnPageNotify(window, lParam);
    default:
        return FALSE;
    }
}
