// The real entry points of the process services. Calls kernel32 alone.
#include "process/process_services.h"

// Fills a structure with the addresses of the kernel32 functions and returns it by value, so
// assigning a fresh one to ProcessServiceCalls undoes any replaced entry.
ProcessServices RealProcessServices()
{
    ProcessServices services;
    services.createToolhelp32Snapshot = &::CreateToolhelp32Snapshot;
    services.process32First = &::Process32First;
    services.process32Next = &::Process32Next;
    services.module32First = &::Module32First;
    services.openProcess = &::OpenProcess;
    services.queryFullProcessImageName = &::QueryFullProcessImageNameA;
    services.queryFullProcessImageNameW = &::QueryFullProcessImageNameW;
    services.getProcessTimes = &::GetProcessTimes;
    services.terminateProcess = &::TerminateProcess;
    services.waitForSingleObject = &::WaitForSingleObject;
    services.closeHandle = &::CloseHandle;
    services.sleep = &::Sleep;
    return services;
}

// Filled during static initialisation, whose order between source files is not fixed: a static
// object elsewhere that calls through it while being constructed may find null pointers.
ProcessServices ProcessServiceCalls = RealProcessServices();
