// Creation times read through the process services (see creation_time.h).
#include "process/creation_time.h"

#include "process/image_name.h"
#include "process/process_services.h"

CreationTime CreationTimeOf(HANDLE process)
{
    FILETIME created, exited, kernel, user;
    if (!ProcessServiceCalls.getProcessTimes(process, &created, &exited, &kernel, &user))
        return kUnknownCreationTime;
    return (static_cast<CreationTime>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

CreationTime ReadCreationTime(DWORD processId, std::string *imageFileName, std::string *imagePath)
{
    // Identifier 0 names the idle process, which has no creation of its own.
    if (processId == 0)
        return kUnknownCreationTime;
    const ProcessServices &services = ProcessServiceCalls;
    HANDLE process = services.openProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return kUnknownCreationTime;
    CreationTime created = CreationTimeOf(process);
    // The name is the process's there now, whether or not its time reads: a
    // long one shows whole meanwhile, and is asked again with the time.
    if (imageFileName && !ReadImageFileName(process, *imageFileName, imagePath)) {
        imageFileName->clear();
        if (imagePath)
            imagePath->clear();
    }
    services.closeHandle(process);
    return created;
}
