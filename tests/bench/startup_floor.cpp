// The start-up floor: the program's window tree (tab strip, dialog page, list
// view, button, under the program's manifest and at the screen's DPI) that
// walks one process snapshot at start, shows its rows and does nothing else:
// no refresh, no selection. With --paths it also shows what the program shows
// in view, the path of each row the list asks for (the visible ones), read as
// the program reads it: the first module's path, else the image name from the
// process; without, the Path column stays empty. The start-up benchmark times
// its first painted row beside the program's.
#include "res/resource.h"

#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <cstdio>
#include <vector>

namespace {

// An empty path can mean not yet read or read without result; pathRead tells the two apart.
struct Row {
    PROCESSENTRY32 entry;
    bool pathRead;
    char path[MAX_PATH];
};

// Filled once, before the list learns its item count, and not changed in size afterwards. A list
// item's index is its index here.
std::vector<Row> rows;
HWND list;
int dpi = 96;
bool showPaths;

// Converts a length at 96 DPI to the screen's, rounded to the nearest pixel: at 120 DPI, 5 becomes
// 6 (from 6.25). Right only once WinMain has set dpi.
int Scale(int pixels)
{
    return MulDiv(pixels, dpi, 96);
}

void WalkSnapshot()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        rows.push_back(Row{entry, false, {}});
    CloseHandle(snapshot);
}

void ReadPath(Row &row)
{
    // Set before any attempt, so a failed read is final too and is not repeated at each paint.
    row.pathRead = true;
    const DWORD id = row.entry.th32ProcessID;
    // For a module snapshot, id 0 means the calling process, so row 0's path would otherwise be
    // this program's own.
    if (id == 0)
        return;
    HANDLE modules = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, id);
    if (modules != INVALID_HANDLE_VALUE) {
        MODULEENTRY32 module;
        module.dwSize = sizeof module;
        // The first module of a process is its executable. The record is a copy, so the snapshot
        // can be closed before the path is used.
        const bool found = Module32First(modules, &module) != FALSE;
        CloseHandle(modules);
        if (found) {
            lstrcpynA(row.path, module.szExePath, MAX_PATH);
            return;
        }
    }
    // Reached when the modules cannot be listed, for instance those of a 64-bit process from a
    // 32-bit one. This limited right is granted for more processes than reading their modules is.
    if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id)) {
        DWORD size = MAX_PATH;
        if (!QueryFullProcessImageNameA(process, 0, row.path, &size))
            row.path[0] = '\0';
        CloseHandle(process);
    }
}

// The list is a child of the page, so its requests for cell text arrive here and not in
// WindowProc. Returning FALSE leaves other messages to the dialog's default handling.
INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_NOTIFY || reinterpret_cast<NMHDR *>(lParam)->code != LVN_GETDISPINFOA)
        return FALSE;
    auto *info = reinterpret_cast<NMLVDISPINFOA *>(lParam);
    if (!(info->item.mask & LVIF_TEXT) || info->item.iItem >= static_cast<int>(rows.size()))
        return TRUE;
    Row &shown = rows[info->item.iItem];
    const PROCESSENTRY32 &row = shown.entry;
    switch (info->item.iSubItem) {
    case 0:
        lstrcpynA(info->item.pszText, row.szExeFile, info->item.cchTextMax);
        break;
    case 1:
        std::snprintf(info->item.pszText, info->item.cchTextMax, "%lu", row.th32ParentProcessID);
        break;
    case 2:
        std::snprintf(info->item.pszText, info->item.cchTextMax, "%lu", row.th32ProcessID);
        break;
    case 3:
        // Read when the list first asks for the cell, so rows that never come into view cost
        // nothing.
        if (showPaths && !shown.pathRead)
            ReadPath(shown);
        lstrcpynA(info->item.pszText, shown.path, info->item.cchTextMax);
        break;
    default:
        info->item.pszText[0] = '\0';
    }
    // A dialog procedure's return value only says that the message was handled; the result for the
    // sender goes in this slot.
    SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
    return TRUE;
}

void Build(HWND window, HINSTANCE instance)
{
    // The tab and list classes must be registered before the windows below are created.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    RECT client = {};
    GetClientRect(window, &client);
    const int m = Scale(5);
    const int tabWidth = client.right - 2 * m, tabHeight = client.bottom - 2 * m;
    HWND tabs = CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, m, m, tabWidth,
                                tabHeight, window, nullptr, instance, nullptr);
    const char *const labels[] = {"Processes", "Startup", "Uninstaller", "Service"};
    TCITEMA tab = {};
    tab.mask = TCIF_TEXT;
    for (int i = 0; i < 4; ++i) {
        tab.pszText = const_cast<char *>(labels[i]);
        SendMessageA(tabs, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&tab));
    }
    SendMessageA(tabs, WM_SETFONT,
                 reinterpret_cast<WPARAM>(CreateFontA(Scale(14), 0, 0, 90, FW_NORMAL, FALSE, FALSE, FALSE,
                                                      ANSI_CHARSET, 0, 0, 0, 0, "arial")),
                 0);
    const int pageWidth = tabWidth - 2 * m;
    // Leaves room for the tab strip, a margin, the button and the space under it. At 96 DPI the
    // client area is 500 by 600, so the tab control is 490 by 590 and the page 480 by 520; the
    // button starts at 550 and ends 15 pixels above the bottom.
    const int pageHeight = tabHeight - Scale(25) - m - Scale(25) - Scale(15);
    HWND page = CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_PROCESSES_PAGE), tabs, PageProc, 0);
    CreateWindowExA(0, "BUTTON", "End Process", WS_CHILD | WS_VISIBLE, tabWidth - Scale(100) - m,
                    Scale(25) + pageHeight + m, Scale(100), Scale(25), tabs, nullptr, instance, nullptr);
    SetWindowPos(page, HWND_TOP, m, Scale(25), pageWidth, pageHeight, SWP_SHOWWINDOW);
    list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_OWNERDATA | LVS_REPORT, m, m,
                           pageWidth - 2 * m, pageHeight - 2 * m, page, nullptr, instance, nullptr);
    // The order must match the subitem numbers in PageProc, which picks the cell's text by them.
    const char *const headings[] = {"Image Name", "PPID", "PID", "Path"};
    const int widths[] = {150, 50, 50, 200};
    LVCOLUMNA column = {};
    column.mask = LVCF_WIDTH | LVCF_TEXT;
    for (int i = 0; i < 4; ++i) {
        column.cx = Scale(widths[i]);
        column.pszText = const_cast<char *>(headings[i]);
        SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
    // The rows must be in place before the count is set, because the list then asks for cells by
    // index.
    WalkSnapshot();
    SendMessageA(list, LVM_SETITEMCOUNT, rows.size(), 0);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        // Runs inside CreateWindowExA, so the window tree and the snapshot's rows are complete
        // before WinMain shows the window.
        Build(window, reinterpret_cast<CREATESTRUCTA *>(lParam)->hInstance);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int show)
{
    // The whole argument text must match; anything before or after the option leaves the paths
    // off.
    showPaths = lstrcmpA(commandLine, "--paths") == 0;
    HDC screen = GetDC(nullptr);
    // Must come before the first use of Scale, for the window size below and for the layout in
    // Build.
    dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = CreateSolidBrush(RGB(236, 233, 216));
    // startup_probe looks for a window by this name in both the program and this floor, so the two
    // must agree.
    windowClass.lpszClassName = "Ostrevane";
    RegisterClassA(&windowClass);
    RECT outer = {0, 0, Scale(500), Scale(600)};
    // Grows the wanted client size by the frame and caption. Left and top turn negative, so the
    // window's size is taken as differences.
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowExA(0, "Ostrevane", "Ostrevane", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance,
                                  nullptr);
    ShowWindow(window, show);
    MSG message;
    // Ends on WM_QUIT, which returns 0, and on an error, which returns -1.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
