#include "tests/support/real_input.h"

#include <cstdio>

namespace {

// Wine starts a Linux program for CreateProcess, but hands it neither the
// pipes nor a handle that can be waited on: the shell around it writes
// xdotool's exit status to a file, which this side waits for.
std::string StatusFileName()
{
    static unsigned calls = 0;
    char name[96];
    std::snprintf(name, sizeof name, "/tmp/ostrevane-xdotool-%lu-%u.status", GetCurrentProcessId(), ++calls);
    return name;
}

std::string WindowsPathOf(const std::string &unixPath)
{
    std::string path = "Z:" + unixPath;
    for (char &c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// The file holds the status once the shell has closed it.
bool ReadStatus(const std::string &file, int &status)
{
    FILE *in = std::fopen(file.c_str(), "r");
    if (!in)
        return false;
    bool read = std::fscanf(in, "%d", &status) == 1;
    std::fclose(in);
    return read;
}

} // namespace

bool RunXdotool(const std::string &arguments)
{
    std::string status = StatusFileName();
    std::string windowsStatus = WindowsPathOf(status);
    DeleteFileA(windowsStatus.c_str());
    std::string partial = status + ".part";
    std::string command = "Z:\\bin\\sh -c \"/usr/bin/xdotool " + arguments + " >/dev/null 2>&1; echo $? >" + partial +
                          " && mv " + partial + " " + status + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    if (info.hThread)
        CloseHandle(info.hThread);
    if (info.hProcess)
        CloseHandle(info.hProcess);
    int code = -1;
    // Generous: xdotool starts in milliseconds, but a loaded machine is slow.
    for (DWORD start = GetTickCount(); GetTickCount() - start < 20000;) {
        if (ReadStatus(windowsStatus, code))
            break;
        Sleep(10);
    }
    DeleteFileA(windowsStatus.c_str());
    return code == 0;
}

bool TypeAsUser(const char *text)
{
    return RunXdotool(std::string("type --delay 60 '") + text + "'");
}

bool PressKeyAsUser(const char *key)
{
    return RunXdotool(std::string("key ") + key);
}

bool HoldKeyAsUser(const char *key)
{
    return RunXdotool(std::string("keydown ") + key);
}

bool ReleaseKeyAsUser(const char *key)
{
    return RunXdotool(std::string("keyup ") + key);
}

bool ClickAsUser(POINT screen)
{
    char arguments[64];
    std::snprintf(arguments, sizeof arguments, "mousemove %ld %ld click 1", screen.x, screen.y);
    return RunXdotool(arguments);
}

bool ClickAsUser(HWND window)
{
    RECT r = {};
    if (!GetWindowRect(window, &r))
        return false;
    return ClickAsUser(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}
