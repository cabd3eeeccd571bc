#include "process/refresh.h"

#include "app/shell_state.h"
#include "process/drawn_rows.h"
#include "process/list_publication.h"
#include "process/process_services.h"
#include "process/process_table.h"
#include "process/selection_tracking.h"
#include "ui/failure_box.h"
#include "ui/list_view.h"

#include <algorithm>
#include <cstring>
#include <vector>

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
        ListedProcess listed = table.ListedAt(row);
        if (listed.row && entry.process.Resembles(listed))
            table.Reidentify(row);
    }
}

// A process the highlight, the focus or the mark stood on whose creation time
// cannot be read just now keeps the one known, as a highlighted row does: after
// rows that showed nothing, every row is read afresh.
void KeepKnownTimes(ProcessTableRecord &table, const SelectionMemo &memo)
{
    auto keep = [&table](const SelectionMemo::Entry &entry) {
        if (entry.process.created == kUnknownCreationTime)
            return;
        int row = table.PositionOf(entry.process.processId);
        ListedProcess listed = table.ListedAt(row);
        if (listed.row && listed.created == kUnknownCreationTime && entry.process.Resembles(listed))
            table.KeepKnownTime(row, entry.process.created);
    };
    for (const SelectionMemo::Entry &entry : memo.selected)
        keep(entry);
    if (memo.focusTracked)
        keep(memo.focused);
    if (memo.markTracked)
        keep(memo.mark);
}

// A list that loses its rows drops their highlight, and says so as if the
// user had changed it.
PublishedRows PublishOwnChange(HWND list, ProcessTableRecord &table)
{
    table.publishing = true;
    PublishedRows published = PublishTableToList(list, table);
    table.publishing = false;
    std::vector<int> &known = table.rowsKnownSelected;
    known.erase(std::lower_bound(known.begin(), known.end(), static_cast<int>(table.size())), known.end());
    return published;
}

// Rows that moved under the pointer are painted where they are now before any
// input is dispatched; a press made before that reaches what was drawn.
void ShowWherePublishedRowsAre(HWND list, ProcessTableRecord &table, const PublishedRows &published)
{
    if (published.movedInView)
        ShowMovedRows(list, table, published.topBefore);
}

// The highlight the refresh puts back is its own change, not the user's: the
// processes it stands on were identified just before.
void PlaceSelection(HWND list, ProcessTableRecord &table, const SelectionMemo &selection, const ListSelection &shown)
{
    table.publishing = true;
    table.rowsKnownSelected = RestoreSelection(list, table, selection, shown);
    table.publishing = false;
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

void NoteListItemChanged(UINT changedStates)
{
    ProcessTableRecord &table = ProcessTable;
    if (!table.empty() || table.publishing || table.listInput.overBlankRows)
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

void BeginListInput(HWND list)
{
    ProcessTableRecord::ListInput &input = ProcessTable.listInput;
    // A press's own loop may dispatch another input to the list.
    if (input.depth++ > 0)
        return;
    input.overBlankRows = ProcessTable.empty();
    if (input.overBlankRows)
        input.before = ReadListSelection(list);
}

void EndListInput(HWND list)
{
    ProcessTableRecord &table = ProcessTable;
    ProcessTableRecord::ListInput &input = table.listInput;
    if (--input.depth > 0)
        return;
    bool overBlankRows = input.overBlankRows;
    input.overBlankRows = false;
    // A refresh that ran meanwhile and got rows placed the highlight itself.
    if (!overBlankRows || !table.empty())
        return;
    ListSelection after = ReadListSelection(list);
    UINT changed = 0;
    if (after.selectedRows != input.before.selectedRows)
        changed |= LVIS_SELECTED;
    if (after.focusedRow != input.before.focusedRow)
        changed |= LVIS_FOCUSED;
    NoteListItemChanged(changed);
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
    bool hadRows = !table.empty();
    table.BeginRebuild();

    HANDLE snapshot = services.createToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        table.EndRebuild();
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
        table.EndRebuild();
        boxShown = !table.walkFailureShown;
        ReportWalkFailure(table, error);
    } else {
        do {
            table.Merge(record);
            ClearName(record);
        } while (services.process32Next(snapshot, &record));
        if (!EndWalk(table, GetLastError())) {
            services.closeHandle(snapshot);
            return;
        }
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

    KeepKnownTimes(table, selection);
    ReidentifyHighlighted(table, selection);
    int countBefore = GetListItemCount(list);
    PublishedRows published = PublishOwnChange(list, table);
    // A new count may drop highlighted rows past it: then the list's highlight
    // is no longer the one read. (A refresh that showed the box has returned
    // by now: its table is empty, or a refresh nested in the box placed the
    // highlight.)
    if (GetListItemCount(list) != countBefore)
        shown = ReadListSelection(list);
    PlaceSelection(list, table, selection, shown);
    ShowWherePublishedRowsAre(list, table, published);
    ++table.selectionPlacements;
    table.carriedSelection = SelectionMemo();
}
