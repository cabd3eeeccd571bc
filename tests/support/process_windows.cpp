#include "tests/support/process_windows.h"

#include <tlhelp32.h>

namespace {

struct WindowSearch {
    DWORD processId;
    const char *className;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM lParam)
{
    auto *search = reinterpret_cast<WindowSearch *>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    if (owner == search->processId && lstrcmpA(className, search->className) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

HWND WaitForProcessWindow(DWORD processId, const char *className, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        WindowSearch search = {processId, className, nullptr};
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        if (GetTickCount() - start > timeoutMs)
            return nullptr;
        Sleep(20);
    }
}

std::string ModulePathIn(DWORD processId, const char *moduleName)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
    if (snapshot == INVALID_HANDLE_VALUE)
        return std::string();
    std::string path;
    MODULEENTRY32 module;
    module.dwSize = sizeof module;
    for (BOOL more = Module32First(snapshot, &module); more; more = Module32Next(snapshot, &module)) {
        if (lstrcmpiA(module.szModule, moduleName) == 0) {
            path = module.szExePath;
            break;
        }
    }
    CloseHandle(snapshot);
    return path;
}

HWND ProgramListView(HWND mainWindow)
{
    HWND tabStrip = FindWindowExA(mainWindow, nullptr, "SysTabControl32", nullptr);
    HWND page = tabStrip ? FindWindowExA(tabStrip, nullptr, "#32770", nullptr) : nullptr;
    return page ? FindWindowExA(page, nullptr, "SysListView32", nullptr) : nullptr;
}
