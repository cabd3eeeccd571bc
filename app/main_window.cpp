#include "app/main_window.h"

#include "app/shell_state.h"
#include "process/refresh.h"
#include "ui/processes_page.h"
#include "ui/tab_strip.h"
#include "ui/window_system.h"

#include <commctrl.h>

const char kMainWindowClass[] = "Ostrevane";

namespace {

const char kMainWindowTitle[] = "Ostrevane";
const COLORREF kBackgroundColour = RGB(236, 233, 216);
// An overlapped window with a maximise box but no minimise box.
const DWORD kMainWindowStyle = WS_CLIPCHILDREN | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX;

INITCOMMONCONTROLSEX commonControls = {sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};

LRESULT OnCreate(HWND window)
{
    InitCommonControlsEx(&commonControls);
    CreateTabStrip(window);
    CreateProcessesPage();
    RefreshProcessTable();
    return 0;
}

void MoveToRect(HWND child, const LayoutRect &r)
{
    MoveWindow(child, r.x, r.y, r.width, r.height, TRUE);
}

// Every size change, maximised included, re-lays the children. Minimised, the
// page rests and the children keep their places: laid out at no size, the list
// would forget how far the user had scrolled it. Shown again, the page wakes
// and rebuilds the list at once: WM_SIZE comes before the first paint, so no
// old list is ever seen.
LRESULT OnSize(WPARAM wParam, LPARAM lParam)
{
    if (wParam == SIZE_MINIMIZED) {
        RestProcessesPage();
        return 0;
    }
    ShellLayout &layout = ShellState.layout;
    ComputeLayout(layout, LOWORD(lParam), HIWORD(lParam));
    MoveToRect(ShellState.tabStrip, layout.tabStrip);
    MoveToRect(ShellState.page, layout.page);
    MoveToRect(ShellState.listView, layout.list);
    MoveToRect(ShellState.button, layout.button);
    WakeProcessesPage();
    return 0;
}

// The failure box has no owner, so the window can be closed behind it; the
// refresh that opened the box goes on once it has ended, and must find no
// handle of a window that has gone.
LRESULT OnDestroy()
{
    ShellState.tabStrip = nullptr;
    ShellState.page = nullptr;
    ShellState.listView = nullptr;
    ShellState.button = nullptr;
    ShellState.windowsGone = true;
    PostQuitMessage(0);
    return 0;
}

// Left to DefWindowProc, activation gives the keyboard to the main window
// itself, where typed letters find nothing: it goes back to the child that
// had it, and at first to the list, so a name typed at once finds its row.
LRESULT OnActivate(HWND window, WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        ShellState.focusWhenInactive = focus && IsChild(window, focus) ? focus : nullptr;
        return DefWindowProcA(window, WM_ACTIVATE, wParam, lParam);
    }
    HWND child = ShellState.focusWhenInactive;
    if (!IsWindow(child) || !IsChild(window, child))
        child = ShellState.listView;
    if (HIWORD(wParam) || !child)
        return DefWindowProcA(window, WM_ACTIVATE, wParam, lParam);
    SetFocus(child);
    return 0;
}

// Scaled, the start size may be larger than the screen, or the system may
// open the window where part of it lies behind the taskbar: it goes into the
// work area of the monitor it opened on, and its first WM_SIZE lays the
// children out for the client size it has then. Where it fits, it stays.
void FitIntoWorkArea(HWND window)
{
    RECT outer = {};
    RECT work = {};
    if (!GetWindowRect(window, &outer) || !WorkAreaAt(POINT{outer.left, outer.top}, work))
        return;
    LayoutRect opened = {outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top};
    LayoutRect fitted = FitWindowIntoArea(opened, {work.left, work.top, work.right - work.left, work.bottom - work.top});
    if (fitted.x == opened.x && fitted.y == opened.y && fitted.width == opened.width && fitted.height == opened.height)
        return;
    SetWindowPos(window, nullptr, fitted.x, fitted.y, fitted.width, fitted.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

bool RegisterMainWindowClass(HINSTANCE instance)
{
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hIconSm = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = CreateSolidBrush(kBackgroundColour);
    windowClass.lpszClassName = kMainWindowClass;
    return RegisterClassExA(&windowClass) != 0;
}

HWND CreateMainWindow(HINSTANCE instance)
{
    const ShellLayout &layout = ShellState.layout;
    RECT outer = {0, 0, layout.clientWidth, layout.clientHeight};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowExA(0, kMainWindowClass, kMainWindowTitle, kMainWindowStyle, CW_USEDEFAULT,
                                  CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                                  instance, nullptr);
    if (window)
        FitIntoWorkArea(window);
    return window;
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        return OnCreate(window);
    case WM_SIZE:
        return OnSize(wParam, lParam);
    case WM_ACTIVATE:
        return OnActivate(window, wParam, lParam);
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        return OnDestroy();
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
