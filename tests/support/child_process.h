#pragma once

#include <windows.h>

#include <string>

// A real child process started from a program built beside the tests. It is
// terminated when the object goes, so no test leaves a process behind.
// Whether the identifier is this test's own process or one of the children it
// has started and not yet let go: the real processes a test may script.
bool IsTestsOwnProcess(DWORD processId);

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Path of a program in the test programs' own folder.
    static std::string BesideTests(const char *fileName);

    // Starts the program with its stdout on a pipe that ReadLine reads.
    bool Start(const std::string &program, const std::string &arguments = "");
    // Starts idle_child.exe and waits until it has reported its path.
    bool StartIdle();
    // The same under another file name, of any script, in a folder beside the
    // tests (made as needed, several levels deep); the copy goes with the object.
    bool StartIdleAs(const std::wstring &relativePath);
    // Starts a copy of idle_child.exe that is already at the path, of any
    // length and script, and waits until it has reported its path.
    bool StartIdleAt(const std::wstring &program);
    // Where StartIdleAs put the copy.
    const std::wstring &copyPath() const { return copy_; }

    std::string ReadLine(DWORD timeoutMs);
    bool WaitForExit(DWORD timeoutMs);
    bool IsRunning() const { return info_.hProcess && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }
    DWORD ExitCode() const;
    void Terminate();

    DWORD pid() const { return info_.dwProcessId; }
    HANDLE handle() const { return info_.hProcess; }
    const std::string &reportedPath() const { return reportedPath_; }

private:
    bool StartWide(const std::wstring &program, const std::wstring &arguments);

    PROCESS_INFORMATION info_ = {};
    HANDLE output_ = nullptr;
    std::string pending_;
    std::string reportedPath_;
    std::wstring copy_;
};
