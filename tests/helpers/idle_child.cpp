// A process for tests to find and end: reports its own path on stdout (unless
// started with --quiet), then waits until it is terminated.
#include <windows.h>

#include <cstring>

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--quiet") == 0)
        Sleep(INFINITE);
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    WriteFile(out, path, lstrlenA(path), &written, nullptr);
    WriteFile(out, "\n", 1, &written, nullptr);
    Sleep(INFINITE);
    return 0;
}
