#include "process/end_process.h"

#include "app/shell_state.h"
#include "process/process_services.h"
#include "process/process_table.h"
#include "process/refresh.h"
#include "ui/list_view.h"

namespace {

const UINT kTerminatedExitCode = 1;
const DWORD kPauseBeforeRefreshMs = 100;
// Termination, and what proves the process is the one the row shows; while
// the handle is open its identifier cannot pass to another process.
const DWORD kEndAccess = PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE;

const char *FileNameOf(const char *path)
{
    const char *name = path;
    for (const char *at = path; *at; ++at) {
        if (*at == '\\' || *at == '/')
            name = at + 1;
    }
    return name;
}

// The row's identifier may have passed to a newer process since the snapshot
// that listed it: that one was created after the snapshot, or runs another
// program. What cannot be checked counts as not the same.
bool IsTheListedProcess(HANDLE process, const PROCESSENTRY32 &row, const FILETIME &listedAt)
{
    const ProcessServices &services = ProcessServiceCalls;
    FILETIME created, exited, kernel, user;
    if (!services.getProcessTimes(process, &created, &exited, &kernel, &user))
        return false;
    if (CompareFileTime(&created, &listedAt) > 0)
        return false;
    char path[MAX_PATH];
    DWORD size = MAX_PATH;
    if (!services.queryFullProcessImageName(process, 0, path, &size))
        return false;
    return lstrcmpiA(FileNameOf(path), row.szExeFile) == 0;
}

// Ends the row's process if it is still the one listed; returns its handle,
// open, when the termination was asked for.
HANDLE TerminateRowProcess(const ProcessTableRecord &table, int row)
{
    const ProcessServices &services = ProcessServiceCalls;
    const PROCESSENTRY32 *entry = table.RowAt(row);
    if (!entry)
        return nullptr;
    HANDLE process = services.openProcess(kEndAccess, FALSE, entry->th32ProcessID);
    if (!process)
        return nullptr;
    if (!IsTheListedProcess(process, *entry, table.snapshotTime) ||
        !services.terminateProcess(process, kTerminatedExitCode)) {
        services.closeHandle(process);
        return nullptr;
    }
    return process;
}

} // namespace

void EndSelectedProcess()
{
    const ProcessServices &services = ProcessServiceCalls;
    int row = GetNextListItem(ShellState.listView, -1, LVNI_SELECTED);
    HANDLE ended = row >= 0 ? TerminateRowProcess(ProcessTable, row) : nullptr;
    // Gives the system time to drop the process before the list is rebuilt;
    // waiting on the ended process returns as soon as it is gone.
    if (ended) {
        services.waitForSingleObject(ended, kPauseBeforeRefreshMs);
        services.closeHandle(ended);
    } else {
        services.sleep(kPauseBeforeRefreshMs);
    }
    RefreshProcessTable();
}
