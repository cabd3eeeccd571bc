/*
 * Drains the calling thread's queue between short waits, until a time has passed or a condition
 * holds; a pointer move is dispatched apart from that drain.
 */
#include "tests/support/message_pump.h"

namespace {
void DispatchPending()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        // A quit message is taken and dropped, so the drain goes on past it.
        if (message.message == WM_QUIT)
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}
}

void PumpMessages(DWORD milliseconds)
{
    DWORD start = GetTickCount();
    do {
        DispatchPending();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (GetTickCount() - start < milliseconds);
    // Takes what arrived during the last wait.
    DispatchPending();
}

bool PumpUntil(const std::function<bool()> &done, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        DispatchPending();
        // Tested before the clock, so even a timeout of 0 gets one drain and one test.
        if (done())
            return true;
        if (GetTickCount() - start > timeoutMs)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void TakePointerMoveOver(HWND window)
{
    RECT face = {};
    GetClientRect(window, &face);
    PostMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(face.right / 2, face.bottom / 2));
    MSG move;
    while (PeekMessageA(&move, window, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE))
        DispatchMessageA(&move);
}
