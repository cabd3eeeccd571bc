// The refresh (see refresh.h). Calls the table, the highlight, the list
// publication, the process services, the failure box and the list view's
// messages.
#include "process/refresh.h"

#include "app/shell_state.h"
#include "process/highlight.h"
#include "process/list_publication.h"
#include "process/process_services.h"
#include "process/process_table.h"
#include "ui/failure_box.h"
#include "ui/list_view.h"

#include <cstring>

namespace {

// The walk's failure box runs a modal loop in which the timer keeps firing.
bool walkFailureShown = false;

// A walk that keeps failing would otherwise stack one more box every second,
// since the timer goes on firing in the box's modal loop.
void ReportWalkFailure(DWORD error)
{
    if (walkFailureShown)
        return;
    // The program's one visible failure text, kept exactly as it has always read.
    char text[16];
    wsprintfA(text, "33 %d", static_cast<int>(error));
    walkFailureShown = true;
    ShowFailureBox(text);
    walkFailureShown = false;
}

// Wine writes a name too long for the record's array whole, past the array's
// end (a name of 364 bytes in UTF-8 ran 105 bytes past the record): the record
// has room behind it for the longest there is, MAX_PATH - 1 UTF-16 units of up
// to three bytes each.
struct WalkRecord {
    PROCESSENTRY32 entry;
    char overrun[2 * MAX_PATH];
};

// One record serves the whole walk: a call that wrote no name must not leave
// the previous process's, nor a name cut short of the array's end take the
// bytes a longer one left behind it.
void ClearName(PROCESSENTRY32 &record)
{
    record.szExeFile[0] = '\0';
    std::memset(record.szExeFile + MAX_PATH - 4, 0, 4);
}

// Only a walk that ends with ERROR_NO_MORE_FILES listed every process; one that
// failed partway leaves the last table, the list and its highlight as they
// were until a walk completes. The box is for a walk that cannot start.
bool EndWalk(ProcessTableRecord &table, DWORD error)
{
    if (error == ERROR_NO_MORE_FILES) {
        table.EndRebuild();
        return true;
    }
    table.AbandonRebuild();
    return false;
}

} // namespace

void RefreshProcessTable()
{
    // With its windows gone the program has no list to fill and no box to show;
    // minimised, it takes no snapshot at all (End Process's own refresh
    // included): shown again, the page rebuilds the list at once.
    if (ShellState.windowsGone || ShellState.pageResting)
        return;
    const ProcessServices &services = ProcessServiceCalls;
    ProcessTableRecord &table = ProcessTable;
    HWND list = ShellState.listView;

    HeldHighlight held = HoldHighlightForWalk(list);
    bool hadRows = !table.empty();
    table.BeginRebuild();

    HANDLE snapshot = services.createToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        table.EndEmptyRebuild();
        // The list keeps its count, but its rows now show nothing: drawn as
        // they were, they would stand for processes the table no longer holds,
        // and any row repainted would show blank beside them.
        if (hadRows)
            InvalidateListFromRow(list, 0);
        return;
    }

    WalkRecord walk;
    PROCESSENTRY32 &record = walk.entry;
    record.dwSize = sizeof record;
    ClearName(record);
    bool boxShown = false;
    if (!services.process32First(snapshot, &record)) {
        // Read at once: freeing the old rows may change it.
        DWORD error = GetLastError();
        table.EndEmptyRebuild();
        boxShown = !walkFailureShown;
        ReportWalkFailure(error);
    } else {
        do {
            table.Merge(record);
            ClearName(record);
        } while (services.process32Next(snapshot, &record));
        if (!EndWalk(table, GetLastError())) {
            services.closeHandle(snapshot);
            // The last table stands, and so do the rows in view: a path that
            // failed is still theirs to try each second.
            RetryUnreadPathsInView(list, table);
            return;
        }
    }
    services.closeHandle(snapshot);
    // The main window may have been closed while the box was open.
    if (ShellState.windowsGone)
        return;

    if (boxShown)
        SettleHighlightAfterFailureBox(list, held);
    else if (table.empty())
        CarryHighlightOverNoRows(list, held);
    else
        PlaceHighlightOnRows(list, held);
    // Where the view stands now that the rows are placed.
    RetryUnreadPathsInView(list, table);
}

void ResetProcessMonitor()
{
    ProcessTable.Reset();
    ResetHighlight();
    walkFailureShown = false;
}
