#include "process/process_table.h"

#include "app/shell_state.h"
#include "process/path_cache.h"
#include "process/selection_tracking.h"

#include <algorithm>
#include <cstring>

ProcessTableRecord ProcessTable;

void ProcessTableRecord::clear()
{
    rows_.clear();
    spare_.clear();
    byPosition_.clear();
    positionById_.Clear();
    changed_.clear();
}

PROCESSENTRY32 *ProcessTableRecord::RowAt(int position)
{
    if (position < 0 || static_cast<size_t>(position) >= byPosition_.size())
        return nullptr;
    return byPosition_[position];
}

PROCESSENTRY32 *ProcessTableRecord::RowOf(DWORD processId)
{
    return RowAt(PositionOf(processId));
}

int ProcessTableRecord::PositionOf(DWORD processId) const
{
    return positionById_.Find(processId);
}

void ProcessTableRecord::BeginRebuild()
{
    spare_.splice(spare_.begin(), rows_);
    byPosition_.clear();
    positionById_.Clear();
    changed_.clear();
}

namespace {
bool ShowsTheSame(const PROCESSENTRY32 &a, const PROCESSENTRY32 &b)
{
    return a.th32ProcessID == b.th32ProcessID && a.th32ParentProcessID == b.th32ParentProcessID &&
           std::strcmp(a.szExeFile, b.szExeFile) == 0;
}
}

void ProcessTableRecord::Merge(const PROCESSENTRY32 &record)
{
    // A snapshot can list one identifier twice; the row keeps the first
    // record's place and takes the later counters.
    int found = positionById_.Find(record.th32ProcessID);
    if (found >= 0) {
        PROCESSENTRY32 &row = *byPosition_[found];
        row.cntThreads = record.cntThreads;
        row.cntUsage = record.cntUsage;
        return;
    }

    int position = static_cast<int>(rows_.size());
    if (spare_.empty()) {
        rows_.push_back(record);
        changed_.push_back(position);
    } else {
        // The spare node at the front held the old row at this very position.
        rows_.splice(rows_.end(), spare_, spare_.begin());
        if (!ShowsTheSame(rows_.back(), record))
            changed_.push_back(position);
        rows_.back() = record;
    }
    byPosition_.push_back(&rows_.back());
    positionById_.Insert(record.th32ProcessID, position);
}

void ProcessTableRecord::EndRebuild()
{
    spare_.clear();
}

namespace {

// The failure box runs a modal loop in which the timer keeps firing; a walk
// that keeps failing would otherwise stack one more box every second.
bool walkFailureBoxOpen = false;

void ReportWalkFailure(DWORD error)
{
    if (walkFailureBoxOpen)
        return;
    char text[16];
    wsprintfA(text, "33 %d", static_cast<int>(error));
    walkFailureBoxOpen = true;
    MessageBoxA(nullptr, text, text, MB_OK);
    walkFailureBoxOpen = false;
}

void RedrawRows(HWND list, int first, int last)
{
    SendMessageA(list, LVM_REDRAWITEMS, first, last);
}

// Tells the list how many rows there are, and repaints only what the refresh
// changed: rows whose text differs (the list itself repaints rows that came or
// went at the end), and visible rows whose path could not be read yet (a
// process that has just started may not list its modules at once). An
// unchanged count is not sent again: under Wine each LVM_SETITEMCOUNT costs
// milliseconds of scroll-bar work even when nothing moves.
void PublishToListView()
{
    HWND list = ShellState.listView;
    if (!list)
        return;
    int count = static_cast<int>(ProcessTable.size());
    if (SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) != count)
        SendMessageA(list, LVM_SETITEMCOUNT, count, LVSICF_NOINVALIDATEALL);

    const std::vector<int> &changed = ProcessTable.changedRows();
    int first = changed.empty() ? -1 : changed.front();
    int last = changed.empty() ? -1 : std::min(changed.back(), count - 1);
    if (first >= 0 && first <= last) {
        // Between the first and the last change the rows have mostly shifted anyway.
        RedrawRows(list, first, last);
    }

    if (!AnyProcessPathUnread())
        return;
    int top = static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
    int visible = static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0)) + 1;
    for (int row = top; row < top + visible && row < count; ++row) {
        if ((first < 0 || row < first || row > last) && IsProcessPathUnread(*ProcessTable.RowAt(row)))
            RedrawRows(list, row, row);
    }
}

} // namespace

void RefreshProcessTable()
{
    const ProcessServices &services = ProcessServiceCalls;
    SelectionMemo selection = RememberSelection();
    ProcessTable.BeginRebuild();

    HANDLE snapshot = services.createToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        ProcessTable.EndRebuild();
        ForgetPathsOfGoneProcesses();
        return;
    }

    PROCESSENTRY32 record;
    record.dwSize = sizeof record;
    if (!services.process32First(snapshot, &record)) {
        ProcessTable.EndRebuild();
        ReportWalkFailure(GetLastError());
    } else {
        do {
            ProcessTable.Merge(record);
        } while (services.process32Next(snapshot, &record));
        ProcessTable.EndRebuild();
    }
    services.closeHandle(snapshot);
    ForgetPathsOfGoneProcesses();

    PublishToListView();
    RestoreSelection(selection);
}

PROCESSENTRY32 *FindProcessRow(int row)
{
    return ProcessTable.RowAt(row);
}
