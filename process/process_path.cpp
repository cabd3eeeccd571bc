// The path read (see process_path.h). Calls the process services.
#include "process/process_path.h"

#include "process/process_services.h"
#include "process/whole_characters.h"

#include <cstring>
#include <vector>

namespace {

// The longest path Windows reports is 32,767 characters; in UTF-8 one
// character may take three bytes.
const DWORD kLongestPathBytes = 3 * 32767 + 1;

enum class ModulePath { kNone, kWhole, kMayBeCut, kCut };

// The module list gives the path in an array of MAX_PATH bytes: a path that
// fills it with no terminator was cut; one of MAX_PATH - 1 bytes may have been.
ModulePath ReadFirstModulePath(DWORD processId, std::string &path)
{
    const ProcessServices &services = ProcessServiceCalls;
    HANDLE snapshot = services.createToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
    if (snapshot == INVALID_HANDLE_VALUE)
        return ModulePath::kNone;
    MODULEENTRY32 module;
    module.dwSize = sizeof module;
    bool found = services.module32First(snapshot, &module) != FALSE;
    services.closeHandle(snapshot);
    if (!found)
        return ModulePath::kNone;
    size_t length = strnlen(module.szExePath, MAX_PATH);
    if (length == MAX_PATH)
        return ModulePath::kCut;
    path.assign(module.szExePath, length);
    return length == MAX_PATH - 1 ? ModulePath::kMayBeCut : ModulePath::kWhole;
}

// A 32-bit program cannot list a 64-bit process's modules, but it may still
// ask for its image name with the least access there is.
bool ReadImagePath(HANDLE process, std::string &path)
{
    std::vector<char> buffer(kLongestPathBytes);
    DWORD size = kLongestPathBytes;
    if (!ProcessServiceCalls.queryFullProcessImageName(process, 0, buffer.data(), &size))
        return false;
    path.assign(buffer.data(), WholeCharactersLength(buffer.data(), size < kLongestPathBytes ? size : kLongestPathBytes - 1));
    return true;
}

} // namespace

bool ReadProcessPath(DWORD processId, CreationTime created, std::string &path)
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
    ModulePath fromModules = ReadFirstModulePath(processId, path);
    bool found = fromModules == ModulePath::kWhole;
    if (!found) {
        std::string image;
        found = process && ReadImagePath(process, image);
        if (found)
            path = image;
        else
            found = fromModules == ModulePath::kMayBeCut; // as long as it can be
    }
    if (process)
        services.closeHandle(process);
    return found;
}
