#include "ui/tab_strip.h"

#include "app/shell_state.h"
#include "process/end_process.h"
#include "ui/window_system.h"

#include <commctrl.h>

namespace {

const DWORD kTabStripStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP | TCS_SCROLLOPPOSITE;

// Only the first tab has a page; the others are labels and switching to them
// changes nothing.
const char *const kTabLabels[] = {"Processes", "Startup", "Uninstaller", "Service"};

void InsertTabs(HWND tabStrip)
{
    TCITEMA tab = {};
    tab.mask = TCIF_TEXT;
    tab.cchTextMax = 10;
    for (int position = 0; position < static_cast<int>(sizeof kTabLabels / sizeof kTabLabels[0]); ++position) {
        tab.pszText = const_cast<char *>(kTabLabels[position]);
        SendMessageW(tabStrip, TCM_INSERTITEMA, position, reinterpret_cast<LPARAM>(&tab));
    }
}

const int kTabFontHeight = 14;

HFONT CreateTabFont()
{
    return CreateFontA(ScaleToDpi(kTabFontHeight, ShellState.layout.dpi), 0, 0, 90, FW_NORMAL, FALSE, FALSE, FALSE,
                       ANSI_CHARSET, 0, 0, 0, 0, "arial");
}

} // namespace

void CreateTabStrip(HWND mainWindow)
{
    const LayoutRect &r = ShellState.layout.tabStrip;
    HWND tabStrip = CreateWindowExA(0, WC_TABCONTROLA, "", kTabStripStyle, r.x, r.y, r.width, r.height,
                                    mainWindow, nullptr, ShellState.instance, nullptr);
    ShellState.tabStrip = tabStrip;
    if (!tabStrip)
        return;

    InsertTabs(tabStrip);
    // Kept until exit: the tab strip uses it for as long as it lives.
    SendMessageA(tabStrip, WM_SETFONT, reinterpret_cast<WPARAM>(CreateTabFont()), 1);
    ShellState.previousTabStripProc = ReplaceWindowProc(tabStrip, TabStripProc);
}

// The button is the tab strip's child, so its click arrives here; every other
// message, commands from other windows included, is the tab strip's own.
LRESULT CALLBACK TabStripProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && ShellState.button && reinterpret_cast<HWND>(lParam) == ShellState.button) {
        // The button sends its click as it handles the release or the key
        // that made it.
        EndSelectedProcess(InputTime(ShellState.button, 0));
        return 0;
    }
    return CallWindowProcA(ShellState.previousTabStripProc, window, message, wParam, lParam);
}
