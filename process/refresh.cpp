#include "process/refresh.h"

#include "app/shell_state.h"
#include "process/list_publication.h"
#include "process/process_services.h"
#include "process/process_table.h"
#include "process/selection_tracking.h"

namespace {

// A walk that keeps failing would otherwise stack one more box every second,
// since the timer goes on firing in the box's modal loop.
void ReportWalkFailure(ProcessTableRecord &table, DWORD error)
{
    if (table.walkFailureShown)
        return;
    char text[16];
    wsprintfA(text, "33 %d", static_cast<int>(error));
    table.walkFailureShown = true;
    MessageBoxA(nullptr, text, text, MB_OK);
    table.walkFailureShown = false;
}

} // namespace

void RefreshProcessTable()
{
    const ProcessServices &services = ProcessServiceCalls;
    ProcessTableRecord &table = ProcessTable;
    HWND list = ShellState.listView;

    // While refreshes get no rows, the list's highlight names rows the table
    // no longer has: the selection stays the one read from the last table.
    SelectionMemo selection = table.empty() ? table.carriedSelection : RememberSelection(list, table);
    table.carriedSelection = SelectionMemo();
    table.BeginRebuild();

    services.getSystemTimeAsFileTime(&table.snapshotTime);
    HANDLE snapshot = services.createToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        table.EndRebuild();
        table.carriedSelection = selection;
        return;
    }

    PROCESSENTRY32 record;
    record.dwSize = sizeof record;
    if (!services.process32First(snapshot, &record)) {
        // Read at once: freeing the old rows may change it.
        DWORD error = GetLastError();
        table.EndRebuild();
        ReportWalkFailure(table, error);
    } else {
        do {
            table.Merge(record);
        } while (services.process32Next(snapshot, &record));
        table.EndRebuild();
    }
    services.closeHandle(snapshot);

    PublishTableToList(list, table);
    // A refresh nested in the failure box may have placed the selection since.
    if (table.empty() && table.carriedSelection.empty())
        table.carriedSelection = selection;
    else
        RestoreSelection(list, table, selection);
}
