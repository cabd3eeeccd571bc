/*
 * Finds windows and modules of another process from outside it. ProcessWindows collects matching
 * top-level windows through an enumeration callback, and both the counting and the waiting
 * function are built on it. The module path comes from a Tool Help snapshot, and the list view is
 * reached by stepping down through window classes.
 */
#include "tests/support/process_windows.h"

#include <tlhelp32.h>

namespace {

struct WindowSearch {
    DWORD processId;
    const char *className;
    std::vector<HWND> found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM lParam)
{
    auto *search = reinterpret_cast<WindowSearch *>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    if (owner == search->processId && (!search->className || lstrcmpA(className, search->className) == 0))
        search->found.push_back(window);
    // TRUE keeps the enumeration going, so every match is collected and not just the first.
    return TRUE;
}

BOOL CALLBACK CountChild(HWND, LPARAM lParam)
{
    ++*reinterpret_cast<int *>(lParam);
    return TRUE;
}

} // namespace

std::vector<HWND> ProcessWindows(DWORD processId, const char *className)
{
    WindowSearch search = {processId, className, {}};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

int CountProcessWindows(DWORD processId)
{
    int count = 0;
    for (HWND window : ProcessWindows(processId, nullptr)) {
        ++count;
        // This enumeration also goes into children of children. Two top-level windows with three
        // and no descendants give 1 + 3 + 1 = 5.
        EnumChildWindows(window, CountChild, reinterpret_cast<LPARAM>(&count));
    }
    return count;
}

HWND WaitForProcessWindow(DWORD processId, const char *className, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        std::vector<HWND> found = ProcessWindows(processId, className);
        if (!found.empty())
            return found.front();
        // The unsigned difference stays right when the tick count wraps. The test follows the
        // search, so a timeout of 0 still looks once.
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
    // With a null parent FindWindowExA would search the desktop's windows, so each step runs only
    // if the one before found something.
    HWND page = tabStrip ? FindWindowExA(tabStrip, nullptr, "#32770", nullptr) : nullptr;
    return page ? FindWindowExA(page, nullptr, "SysListView32", nullptr) : nullptr;
}
