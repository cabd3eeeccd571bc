#include "process/process_path.h"

#include "process/process_services.h"
#include "process/whole_characters.h"

namespace {

bool ReadFirstModulePath(DWORD processId, char (&path)[MAX_PATH])
{
    const ProcessServices &services = ProcessServiceCalls;
    HANDLE snapshot = services.createToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    MODULEENTRY32 module;
    module.dwSize = sizeof module;
    bool found = services.module32First(snapshot, &module) != FALSE;
    if (found) {
        TerminateWithinArray(module.szExePath);
        CopyWholeCharacters(path, MAX_PATH, module.szExePath);
    }
    services.closeHandle(snapshot);
    return found;
}

// A 32-bit program cannot list a 64-bit process's modules, but it may still
// ask for its image name with the least access there is.
bool ReadImagePath(HANDLE process, char (&path)[MAX_PATH])
{
    DWORD size = MAX_PATH;
    return ProcessServiceCalls.queryFullProcessImageName(process, 0, path, &size) != FALSE;
}

} // namespace

bool ReadProcessPath(DWORD processId, CreationTime created, char (&path)[MAX_PATH])
{
    // Identifier 0, the idle process, has no executable; a module snapshot of
    // identifier 0 would list this program's own modules.
    if (processId == 0)
        return false;
    const ProcessServices &services = ProcessServiceCalls;
    // While the handle is open the identifier cannot pass to another process,
    // so the module list read by identifier is this process's.
    HANDLE process = services.openProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (created != kUnknownCreationTime && (!process || CreationTimeOf(process) != created)) {
        if (process)
            services.closeHandle(process);
        return false;
    }
    bool found = ReadFirstModulePath(processId, path) || (process && ReadImagePath(process, path));
    if (process)
        services.closeHandle(process);
    return found;
}
