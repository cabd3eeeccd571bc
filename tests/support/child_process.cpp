/*
 * Starts a program with its output on a pipe, reads that output line by line, and ends the program
 * with the object. Each start goes through StartWide, which fills info_, keeps the pipe's read end
 * and enters the process id in a set shared by all the objects, from which IsTestsOwnProcess
 * answers. The idle starts then wait up to ten seconds for the first line, which becomes
 * reportedPath_.
 */
#include "tests/support/child_process.h"

#include <set>

namespace {

// The length -1 makes the count include the terminating null: "abc" gives 4, and the result is cut
// to 3. A failed conversion gives 0 and an empty string.
std::wstring Wide(const std::string &text)
{
    int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], size);
    wide.resize(static_cast<size_t>(size > 0 ? size - 1 : 0));
    return wide;
}

} // namespace

namespace {

std::set<DWORD> &StartedChildren()
{
    static std::set<DWORD> children;
    return children;
}

} // namespace

bool IsTestsOwnProcess(DWORD processId)
{
    return processId == GetCurrentProcessId() || StartedChildren().count(processId) > 0;
}

ChildProcess::~ChildProcess()
{
    // Terminate clears info_, so the identifier has to come out of the set first.
    StartedChildren().erase(info_.dwProcessId);
    Terminate();
    if (output_)
        CloseHandle(output_);
    // Comes after Terminate, since Windows won't delete the file of a running program.
    if (!copy_.empty())
        DeleteFileW(copy_.c_str());
}

std::string ChildProcess::BesideTests(const char *fileName)
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    folder.erase(folder.find_last_of("\\/") + 1);
    return folder + fileName;
}

bool ChildProcess::Start(const std::string &program, const std::string &arguments)
{
    return StartWide(Wide(program), Wide(arguments));
}

bool ChildProcess::StartWide(const std::wstring &program, const std::wstring &arguments)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return false;
    // Both ends were made inheritable; the child needs only the write end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);

    // Wide, so that a path of any length and script can be started.
    std::wstring commandLine = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    BOOL started = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                  nullptr, nullptr, &startup, &info_);
    // While this copy of the write end stayed open, the pipe would not break at the child's exit,
    // and ReadLine would wait out its timeout.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        info_ = {};
        return false;
    }
    output_ = readEnd;
    StartedChildren().insert(info_.dwProcessId);
    return true;
}

bool ChildProcess::StartIdle()
{
    if (!Start(BesideTests("idle_child.exe")))
        return false;
    reportedPath_ = ReadLine(10000);
    return !reportedPath_.empty();
}

bool ChildProcess::StartIdleAs(const std::wstring &relativePath)
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self);
    folder.erase(folder.find_last_of(L"\\/") + 1);
    // Paths past MAX_PATH need the extended form for the file calls.
    std::wstring path = L"\\\\?\\" + folder + relativePath;
    // The search starts after the prefix's four characters and the folder, so for a\b\c.exe it
    // makes a, then a\b.
    for (size_t slash = path.find(L'\\', folder.size() + 4); slash != std::wstring::npos;
         slash = path.find(L'\\', slash + 1))
        CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
    if (!CopyFileW((L"\\\\?\\" + folder + L"idle_child.exe").c_str(), path.c_str(), FALSE))
        return false;
    // Set before the start, so the copy is deleted even when the program doesn't start.
    copy_ = path;
    int size = WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, &narrow[0], size, nullptr, nullptr);
    narrow.resize(static_cast<size_t>(size) - 1);
    if (!Start(narrow))
        return false;
    // Running for sure once it speaks: Wine may not end a process still starting.
    reportedPath_ = ReadLine(10000);
    return !reportedPath_.empty();
}

bool ChildProcess::StartIdleAt(const std::wstring &program)
{
    if (!StartWide(program, std::wstring()))
        return false;
    reportedPath_ = ReadLine(10000);
    return !reportedPath_.empty();
}

// Peeks first, because ReadFile on an empty pipe would block past the timeout. Text after the
// newline waits in pending_: "one\r\ntw" returns "one" and keeps "tw". An empty result can mean a
// timeout, a broken pipe or an empty line.
std::string ChildProcess::ReadLine(DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        DWORD available = 0;
        if (!PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr))
            return std::string();
        if (available > 0) {
            char buffer[512];
            DWORD got = 0;
            if (!ReadFile(output_, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr))
                return std::string();
            pending_.append(buffer, got);
            continue;
        }
        // Unsigned subtraction holds across the tick count's wrap: from 0xFFFFFFF0 to 0x10 is 32.
        if (GetTickCount() - start > timeoutMs)
            return std::string();
        Sleep(5);
    }
}

bool ChildProcess::WaitForExit(DWORD timeoutMs)
{
    return info_.hProcess && WaitForSingleObject(info_.hProcess, timeoutMs) == WAIT_OBJECT_0;
}

DWORD ChildProcess::ExitCode() const
{
    // Stays STILL_ACTIVE when the code can't be read, as after Terminate has cleared the handle.
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
}

void ChildProcess::Terminate()
{
    if (!info_.hProcess)
        return;
    if (WaitForSingleObject(info_.hProcess, 0) != WAIT_OBJECT_0) {
        TerminateProcess(info_.hProcess, 99);
        // TerminateProcess only begins the end, so the process is given five seconds to be gone.
        WaitForSingleObject(info_.hProcess, 5000);
    }
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
    // Makes a second call, such as the destructor's, return at the check above.
    info_ = {};
}
