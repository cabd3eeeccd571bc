#include "process/end_process.h"

#include "app/shell_state.h"
#include "process/process_table.h"

namespace {

const UINT kTerminatedExitCode = 1;
const DWORD kPauseBeforeRefreshMs = 100;

int FirstSelectedRow()
{
    // Without a list view there is no selection; a message to a null window
    // would answer 0 and name the first row.
    if (!ShellState.listView)
        return -1;
    return static_cast<int>(SendMessageA(ShellState.listView, LVM_GETNEXTITEM,
                                         static_cast<WPARAM>(-1), MAKELPARAM(LVNI_SELECTED, 0)));
}

void TerminateRowProcess(int row)
{
    const PROCESSENTRY32 *entry = FindProcessRow(row);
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
    int row = FirstSelectedRow();
    if (row >= 0)
        TerminateRowProcess(row);
    // Gives the system time to drop the process before the list is rebuilt.
    Sleep(kPauseBeforeRefreshMs);
    RefreshProcessTable();
}
