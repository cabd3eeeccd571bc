// The kernel32 calls of the process layer, replaceable by tests. Calls
// kernel32 alone.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

// The kernel32 calls the process monitor makes, gathered so that tests can
// script what the real system will not produce on demand (a snapshot that
// cannot be taken, a walk that fails, an unreadable module list, a process
// identifier handed to another process) and see what was asked to end. The
// program itself always uses the real entry points.
struct ProcessServices {
    decltype(&::CreateToolhelp32Snapshot) createToolhelp32Snapshot;
    decltype(&::Process32First) process32First;
    decltype(&::Process32Next) process32Next;
    decltype(&::Module32First) module32First;
    decltype(&::OpenProcess) openProcess;
    decltype(&::QueryFullProcessImageNameA) queryFullProcessImageName;
    decltype(&::QueryFullProcessImageNameW) queryFullProcessImageNameW;
    decltype(&::GetProcessTimes) getProcessTimes;
    decltype(&::TerminateProcess) terminateProcess;
    decltype(&::WaitForSingleObject) waitForSingleObject;
    decltype(&::CloseHandle) closeHandle;
    decltype(&::Sleep) sleep;
};

extern ProcessServices ProcessServiceCalls;

ProcessServices RealProcessServices();
