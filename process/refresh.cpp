#include "process/refresh.h"

#include "app/shell_state.h"
#include "process/drawn_rows.h"
#include "process/list_publication.h"
#include "process/process_services.h"
#include "process/process_table.h"
#include "process/selection_tracking.h"
#include "ui/failure_box.h"
#include "ui/list_view.h"

namespace {

// A walk that keeps failing would otherwise stack one more box every second,
// since the timer goes on firing in the box's modal loop.
void ReportWalkFailure(ProcessTableRecord &table, DWORD error)
{
    if (table.walkFailureShown)
        return;
    // The program's one visible failure text, kept exactly as it has always read.
    char text[16];
    wsprintfA(text, "33 %d", static_cast<int>(error));
    table.walkFailureShown = true;
    ShowFailureBox(text);
    table.walkFailureShown = false;
}

// The processes the list's highlight stands for before this refresh. With no
// rows since the last refresh it stands where the processes were, unless the
// user has changed it since (the list's notifications tell).
SelectionMemo SelectionBefore(const ProcessTableRecord &table, const ListSelection &shown)
{
    return table.empty() ? table.carriedSelection : RememberSelection(table, shown);
}

// A newcomer can take a highlighted process's identifier with the same parent
// and name; only the creation time tells them apart. Asked for the
// highlighted rows alone: one query each, not one for every row.
void ReidentifyHighlighted(ProcessTableRecord &table, const SelectionMemo &memo)
{
    for (const SelectionMemo::Entry &entry : memo.selected) {
        int row = table.PositionOf(entry.process.processId);
        const PROCESSENTRY32 *listed = table.RowAt(row);
        if (listed && entry.process.Resembles(*listed))
            table.Reidentify(row);
    }
}

// A list that loses its rows drops their highlight, and says so as if the
// user had changed it.
PublishedRows PublishOwnChange(HWND list, ProcessTableRecord &table)
{
    table.publishing = true;
    PublishedRows published = PublishTableToList(list, table);
    table.publishing = false;
    return published;
}

// Rows that moved under the pointer are painted where they are now before any
// input is dispatched; a press made before that reaches what was drawn.
void ShowWherePublishedRowsAre(HWND list, ProcessTableRecord &table, const PublishedRows &published)
{
    if (published.movedInView)
        ShowMovedRows(list, table, published.topBefore);
}

} // namespace

void NoteListItemChanged(UINT changedStates)
{
    ProcessTableRecord &table = ProcessTable;
    if (!table.empty() || table.publishing)
        return;
    // The user changed the highlight while its rows show nothing: whatever it
    // stands on now, it stands for no process, even if it comes back to where
    // it was. The focus moved alone leaves the highlight as it was, and stands
    // for no process itself.
    if (changedStates & LVIS_SELECTED)
        table.carriedSelection = SelectionMemo();
    else if (changedStates & LVIS_FOCUSED)
        table.carriedSelection.focusTracked = false;
}

void RefreshProcessTable()
{
    // With its windows gone the program has no list to fill and no box to show.
    if (ShellState.windowsGone)
        return;
    const ProcessServices &services = ProcessServiceCalls;
    ProcessTableRecord &table = ProcessTable;
    HWND list = ShellState.listView;

    ListSelection shown = ReadListSelection(list);
    SelectionMemo selection = SelectionBefore(table, shown);
    // Carried through the walk: a refresh nested in the failure box finds the
    // table empty and takes the highlight from here.
    table.carriedSelection = selection;
    unsigned placementsBefore = table.selectionPlacements;
    table.BeginRebuild();

    HANDLE snapshot = services.createToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        table.EndRebuild();
        return;
    }

    PROCESSENTRY32 record;
    record.dwSize = sizeof record;
    // One record serves the whole walk: a call that wrote no name must not
    // leave the previous process's.
    record.szExeFile[0] = '\0';
    bool boxShown = false;
    if (!services.process32First(snapshot, &record)) {
        // Read at once: freeing the old rows may change it.
        DWORD error = GetLastError();
        table.EndRebuild();
        boxShown = !table.walkFailureShown;
        ReportWalkFailure(table, error);
    } else {
        do {
            table.Merge(record);
            record.szExeFile[0] = '\0';
        } while (services.process32Next(snapshot, &record));
        table.EndRebuild();
    }
    services.closeHandle(snapshot);
    // The main window may have been closed while the box was open.
    if (ShellState.windowsGone)
        return;

    if (boxShown) {
        // A refresh nested in the box placed the highlight on its rows, and
        // what the user highlighted after that stands: nothing older goes on top.
        if (table.selectionPlacements != placementsBefore && !table.empty()) {
            ShowWherePublishedRowsAre(list, table, PublishOwnChange(list, table));
            return;
        }
        // Refreshes nested in the box carried the highlight on, and the user
        // may have changed it meanwhile, onto rows that show nothing.
        selection = table.carriedSelection;
    }

    if (table.empty()) {
        ShowWherePublishedRowsAre(list, table, PublishOwnChange(list, table));
        table.carriedSelection = selection;
        return;
    }

    ReidentifyHighlighted(table, selection);
    int countBefore = GetListItemCount(list);
    PublishedRows published = PublishOwnChange(list, table);
    // A new count may drop highlighted rows past it: then the list's highlight
    // is no longer the one read. (A refresh that showed the box has returned
    // by now: its table is empty, or a refresh nested in the box placed the
    // highlight.)
    if (GetListItemCount(list) != countBefore)
        shown = ReadListSelection(list);
    RestoreSelection(list, table, selection, shown);
    ShowWherePublishedRowsAre(list, table, published);
    ++table.selectionPlacements;
    table.carriedSelection = SelectionMemo();
}
