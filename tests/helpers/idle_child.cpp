// A process for tests to find and end: reports its own path on stdout, then
// waits until it is terminated.
#include <windows.h>

int main()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    WriteFile(out, path, lstrlenA(path), &written, nullptr);
    WriteFile(out, "\n", 1, &written, nullptr);
    Sleep(INFINITE);
    return 0;
}
