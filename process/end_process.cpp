#include "process/end_process.h"

#include "app/shell_state.h"
#include "process/creation_time.h"
#include "process/image_name.h"
#include "process/process_services.h"
#include "process/process_table.h"
#include "process/refresh.h"
#include "ui/list_view.h"

#include <string>
#include <vector>

namespace {

const UINT kTerminatedExitCode = 1;
const DWORD kPauseBeforeRefreshMs = 100;
// Termination, and what proves the process is the one the row shows; while
// the handle is open its identifier cannot pass to another process.
const DWORD kEndAccess = PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE;

// The row's identifier may have passed to another process since the snapshot
// that listed it, even one of the same program: only a process created at the
// very time recorded for the row is the one listed. What cannot be checked
// counts as not the same.
bool IsTheListedProcess(HANDLE process, const ProcessIdentity &listed)
{
    if (listed.created == kUnknownCreationTime || CreationTimeOf(process) != listed.created)
        return false;
    std::vector<wchar_t> path(kLongestPath + 1);
    DWORD size = kLongestPath + 1;
    if (!ProcessServiceCalls.queryFullProcessImageNameW(process, 0, path.data(), &size))
        return false;
    // A long name may be known only as the record's array cut it, where the
    // whole one could not be read since: the time has proved the process.
    return ImageFileNameFits(FileNameOf(path.data()), listed.imageName.c_str());
}

// The process that the first highlighted row stands for: the table's row or,
// while refreshes get no rows and the user has not changed the highlight, the
// process carried from the last table that had rows.
bool FirstHighlightedProcess(HWND list, const ProcessTableRecord &table, ProcessIdentity &process)
{
    int row = GetNextListItem(list, -1, LVNI_SELECTED);
    if (row < 0)
        return false;
    if (!table.empty()) {
        ListedProcess listed = table.ListedAt(row);
        if (!listed.row)
            return false;
        process = ProcessIdentity::Of(listed);
        return true;
    }
    for (const SelectionMemo::Entry &entry : table.carriedSelection.selected) {
        if (entry.row == row) {
            process = entry.process;
            return true;
        }
    }
    return false;
}

// Ends the process if it is still the one listed; returns its handle, open,
// when the termination was asked for.
HANDLE TerminateListedProcess(const ProcessIdentity &listed)
{
    const ProcessServices &services = ProcessServiceCalls;
    HANDLE process = services.openProcess(kEndAccess, FALSE, listed.processId);
    if (!process)
        return nullptr;
    if (!IsTheListedProcess(process, listed) || !services.terminateProcess(process, kTerminatedExitCode)) {
        services.closeHandle(process);
        return nullptr;
    }
    return process;
}

} // namespace

void EndSelectedProcess()
{
    const ProcessServices &services = ProcessServiceCalls;
    ProcessIdentity process;
    HANDLE ended = FirstHighlightedProcess(ShellState.listView, ProcessTable, process)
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
