// End Process (see end_process.h). Calls the highlight, the identity rules,
// the process services and the refresh.
#include "process/end_process.h"

#include "app/shell_state.h"
#include "process/highlight.h"
#include "process/process_identity.h"
#include "process/process_services.h"
#include "process/refresh.h"

namespace {

const UINT kTerminatedExitCode = 1;
const DWORD kPauseBeforeRefreshMs = 100;
// Termination, and what proves the process is the one the row shows; while
// the handle is open its identifier cannot pass to another process.
const DWORD kEndAccess = PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE;

// Ends the process if it is still the one listed: its identifier may have
// passed to another process since the snapshot, even one of the same program.
// Returns its handle, open, when the termination was asked for.
HANDLE TerminateListedProcess(const ProcessIdentity &listed)
{
    const ProcessServices &services = ProcessServiceCalls;
    HANDLE process = services.openProcess(kEndAccess, FALSE, listed.processId);
    if (!process)
        return nullptr;
    // A time read after the record may be a newcomer's under the identifier:
    // the row's process only if a snapshot gives it the row's parent and name.
    bool shown = !listed.timeAfterRecord || SnapshotStillShows(listed);
    if (!shown || !IsTheListedProcess(process, listed) || !services.terminateProcess(process, kTerminatedExitCode)) {
        services.closeHandle(process);
        return nullptr;
    }
    return process;
}

} // namespace

void EndSelectedProcess(DWORD inputTime)
{
    const ProcessServices &services = ProcessServiceCalls;
    ProcessIdentity process;
    HANDLE ended = FirstHighlightedProcess(ShellState.listView, inputTime, process)
                       ? TerminateListedProcess(process)
                       : nullptr;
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
