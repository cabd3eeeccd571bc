// The floor the program is measured against: a minimal Windows program that
// takes and walks one process snapshot per second and does nothing else.
#include <windows.h>
#include <tlhelp32.h>

namespace {
void CALLBACK WalkSnapshot(HWND, UINT, UINT_PTR, DWORD)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    }
    CloseHandle(snapshot);
}
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    SetTimer(nullptr, 0, 1000, WalkSnapshot);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchMessageA(&message);
    return 0;
}
