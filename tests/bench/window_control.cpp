// Drives the running program's window from outside, for the at-rest benchmark.
//   window_control minimise
//   window_control restore-after SECONDS: minimises the window, starts a child
//     process, waits, restores the window and reports whether the list shows
//     the child as soon as the window is back.
#include "tests/support/child_process.h"
#include "tests/support/process_windows.h"
#include "tests/support/remote_list_view.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    HWND window = FindWindowA("Ostrevane", nullptr);
    if (!window || argc < 2) {
        std::puts("usage: window_control minimise | restore-after SECONDS (with Ostrevane running)");
        return 2;
    }
    ShowWindow(window, SW_MINIMIZE);
    if (std::strcmp(argv[1], "minimise") == 0)
        return IsIconic(window) ? 0 : 1;

    int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    ChildProcess child;
    if (!child.StartIdle())
        return 1;
    Sleep(static_cast<DWORD>(seconds) * 1000);

    DWORD programId = 0;
    GetWindowThreadProcessId(window, &programId);
    HANDLE program = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, programId);
    RemoteListView list(program, ProgramListView(window));
    bool listedWhileMinimised = list.RowOf(child.pid()) >= 0;
    // ShowWindow on another program's window returns once that program has
    // handled the restore, before it paints.
    ShowWindow(window, SW_RESTORE);
    bool listedOnRestore = list.RowOf(child.pid()) >= 0;
    std::printf("restore after %d s minimised: child listed while minimised %s, listed on restore %s\n", seconds,
                listedWhileMinimised ? "yes" : "no", listedOnRestore ? "yes" : "no");
    CloseHandle(program);
    return listedOnRestore && !listedWhileMinimised ? 0 : 1;
}
