// The floor the program is measured against: a minimal Windows program that
// takes and walks one process snapshot at start and one per second, and does
// nothing else. After its first walk it writes "walked" to its standard output,
// for the start-up benchmark.
#include <windows.h>
#include <tlhelp32.h>

namespace {
void WalkSnapshot()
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

void CALLBACK WalkOnTimer(HWND, UINT, UINT_PTR, DWORD)
{
    WalkSnapshot();
}
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    WalkSnapshot();
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "walked\n", 7, &written, nullptr);
    SetTimer(nullptr, 0, 1000, WalkOnTimer);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchMessageA(&message);
    return 0;
}
