#include "process/process_services.h"

ProcessServices RealProcessServices()
{
    ProcessServices services;
    services.createToolhelp32Snapshot = &::CreateToolhelp32Snapshot;
    services.process32First = &::Process32First;
    services.process32Next = &::Process32Next;
    services.module32First = &::Module32First;
    services.openProcess = &::OpenProcess;
    services.queryFullProcessImageName = &::QueryFullProcessImageNameA;
    services.closeHandle = &::CloseHandle;
    return services;
}

ProcessServices ProcessServiceCalls = RealProcessServices();
