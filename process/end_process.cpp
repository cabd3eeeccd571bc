#include "process/end_process.h"

#include "app/shell_state.h"
#include "process/process_table.h"
#include "process/refresh.h"
#include "ui/list_view.h"

namespace {

const UINT kTerminatedExitCode = 1;
const DWORD kPauseBeforeRefreshMs = 100;

void TerminateRowProcess(const ProcessTableRecord &table, int row)
{
    const PROCESSENTRY32 *entry = table.RowAt(row);
    if (!entry)
        return;
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry->th32ProcessID);
    if (!process)
        return;
    TerminateProcess(process, kTerminatedExitCode);
    CloseHandle(process);
}

} // namespace

void EndSelectedProcess()
{
    int row = GetNextListItem(ShellState.listView, -1, LVNI_SELECTED);
    if (row >= 0)
        TerminateRowProcess(ProcessTable, row);
    // Gives the system time to drop the process before the list is rebuilt.
    Sleep(kPauseBeforeRefreshMs);
    RefreshProcessTable();
}
