#include "app/startup.h"

#include "app/main_window.h"
#include "app/shell_state.h"
#include "ui/window_system.h"

namespace {
// Any start-up that could not reach a working window is not a success.
const int kStartFailed = 1;
// What the main window's WM_DESTROY posts with the quit message.
const int kClosed = 0;
}

HWND CreateProgramWindow(HINSTANCE instance)
{
    SeedLayout(ShellState.layout, ScreenDpi());
    ShellState.instance = instance;
    // Before any window exists: the first refresh may already open the failure box.
    ShellState.postedNotifyFilter = InstallPostedNotifyFilter();
    if (!RegisterMainWindowClass(instance))
        return nullptr;
    return CreateMainWindow(instance);
}

int RunProgram(HINSTANCE instance, int showCommand)
{
    // Without a window nothing could ever post the quit message.
    HWND window = CreateProgramWindow(instance);
    if (!window)
        return kStartFailed;
    // No UpdateWindow: the first paint comes from the message loop.
    ShowWindow(window, showCommand);
    return RunMessageLoop();
}

int RunMessageLoop()
{
    // No IsDialogMessage: the Tab key does not move between the controls.
    // Wide, so that a typed letter of any script reaches the list whole; the
    // program's own narrow windows get it converted by Windows.
    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (got == -1)
            return kStartFailed;
        TranslateMessage(&message);
        DispatchMessageW(&message);
        // A modal loop that ends on the quit message keeps it (the window
        // system's move and size loop does): once the window has gone, nothing
        // else could ever post another.
        if (ShellState.windowsGone)
            return kClosed;
    }
    return static_cast<int>(message.wParam);
}
