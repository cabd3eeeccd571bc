#include "ui/list_keyboard.h"

#include "app/shell_state.h"
#include "process/end_process.h"
#include "ui/window_system.h"

namespace {

// Bit 30 of a key message: the key was down already, so this is its repeat.
const LPARAM kKeyWasDown = 0x40000000;

// The button takes the keyboard as it is pressed; its click (the command,
// sent from inside the release) has run by the time the release returns.
LRESULT CALLBACK ButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = CallWindowProcW(ShellState.previousButtonProc, button, message, wParam, lParam);
    if ((message == WM_LBUTTONUP || message == WM_CAPTURECHANGED) && GetFocus() == button)
        ReturnKeyboardToList();
    return result;
}

} // namespace

void ReturnKeyboardToList()
{
    HWND list = ShellState.listView;
    if (!list || ShellState.windowsGone || GetFocus() == list)
        return;
    if (GetActiveWindow() != GetAncestor(list, GA_ROOT))
        return;
    SetFocus(list);
}

void KeepKeyboardOffButton(HWND button)
{
    if (button)
        ShellState.previousButtonProc = ReplaceWideWindowProc(button, ButtonProc);
}

// Held, the key repeats, and each repeat would end the next highlighted process.
LRESULT OnListDeleteKey(HWND list, LPARAM lParam)
{
    if (!(lParam & kKeyWasDown))
        EndSelectedProcess(InputTime(list, WM_KEYDOWN));
    return 0;
}
