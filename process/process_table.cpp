#include "process/process_table.h"

#include "app/shell_state.h"
#include "process/selection_tracking.h"

std::list<PROCESSENTRY32> ProcessTable;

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

// A snapshot can list one identifier twice; the row keeps the first record's
// place and takes the later counters.
void MergeRecord(const PROCESSENTRY32 &record)
{
    bool matched = false;
    for (PROCESSENTRY32 &row : ProcessTable) {
        if (row.th32ProcessID != record.th32ProcessID)
            continue;
        row.cntThreads = record.cntThreads;
        row.cntUsage = record.cntUsage;
        matched = true;
    }
    if (!matched)
        ProcessTable.push_back(record);
}

} // namespace

void RefreshProcessTable()
{
    const ProcessServices &services = ProcessServiceCalls;
    SelectionMemo selection = RememberSelection();
    ProcessTable.clear();

    HANDLE snapshot = services.createToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;

    PROCESSENTRY32 record;
    record.dwSize = sizeof record;
    if (!services.process32First(snapshot, &record)) {
        ReportWalkFailure(GetLastError());
    } else {
        do {
            MergeRecord(record);
        } while (services.process32Next(snapshot, &record));
    }
    services.closeHandle(snapshot);

    if (ShellState.listView)
        SendMessageA(ShellState.listView, LVM_SETITEMCOUNT, ProcessTable.size(), 0);
    RestoreSelection(selection);
}

PROCESSENTRY32 *FindProcessRow(int row)
{
    if (row < 0)
        return nullptr;
    for (PROCESSENTRY32 &entry : ProcessTable) {
        if (row-- == 0)
            return &entry;
    }
    return nullptr;
}
