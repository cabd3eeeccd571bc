#pragma once

#include <windows.h>
#include <tlhelp32.h>

// The process-inspection calls the monitor makes, gathered so that tests can
// script what the real system will not produce on demand (a snapshot that
// cannot be taken, a walk that fails, an unreadable module list). The program
// itself always uses the real kernel32 entry points.
struct ProcessServices {
    decltype(&::CreateToolhelp32Snapshot) createToolhelp32Snapshot;
    decltype(&::Process32First) process32First;
    decltype(&::Process32Next) process32Next;
    decltype(&::Module32First) module32First;
    decltype(&::OpenProcess) openProcess;
    decltype(&::QueryFullProcessImageNameA) queryFullProcessImageName;
    decltype(&::CloseHandle) closeHandle;
};

extern ProcessServices ProcessServiceCalls;

ProcessServices RealProcessServices();
