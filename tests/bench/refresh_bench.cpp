// What one refresh and one paint of the process list cost, for scripted
// snapshots of growing size and for the real snapshot. Prints a table and
// writes it to the file named on the command line (default: refresh_bench.txt
// beside the program, in the build tree). A benchmark, not a test: it judges nothing.
#include "app/program_state.h"
#include "app/shell_state.h"
#include "process/cell_text.h"
#include "process/creation_time.h"
#include "process/process_table.h"
#include "process/refresh.h"
#include "tests/support/scripted_processes.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The counter frequency is read once, on the first call, and kept, since Windows fixes it at boot.
// At 10,000,000 ticks a second, 25 ticks come out as 2.5 microseconds.
double NowMicroseconds()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

// Times each run on its own and takes the middle cost, so a few runs slowed by other activity do
// not shift the result as they would a mean. Needs at least one run. The callers pass odd counts:
// with 101 runs, index 50 has 50 costs on either side.
template <typename Work>
double MedianMicroseconds(int runs, Work work)
{
    std::vector<double> costs;
    for (int i = 0; i < runs; ++i) {
        double start = NowMicroseconds();
        work();
        costs.push_back(NowMicroseconds() - start);
    }
    std::sort(costs.begin(), costs.end());
    return costs[costs.size() / 2];
}

// The floor: take and walk the snapshot, keep nothing.
void BareWalk()
{
    // The calls go through this table rather than straight to Windows, so the walk follows
    // whatever the table points to when it is timed.
    const ProcessServices &services = ProcessServiceCalls;
    HANDLE snapshot = services.createToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    PROCESSENTRY32 record;
    // Process32First fails unless the size is set beforehand.
    record.dwSize = sizeof record;
    // Volatile, so the compiler must keep the read of each record's id in the loop.
    volatile DWORD seen = 0;
    for (BOOL more = services.process32First(snapshot, &record); more;
         more = services.process32Next(snapshot, &record))
        seen = seen + record.th32ProcessID;
    services.closeHandle(snapshot);
}

// Every cell of 40 rows from the given one, as a paint asks for them.
void PaintRows(int firstRow)
{
    char buffer[MAX_PATH];
    // The 40 rows must exist in the table. With 10,000 rows the last valid start is 9960, which
    // ends at row 9999.
    for (int row = firstRow; row < firstRow + 40; ++row) {
        for (int column = kColumnImageName; column < kColumnCount; ++column) {
            // Built afresh for each cell, so nothing written into the previous request carries
            // over.
            NMLVDISPINFOA request = {};
            request.hdr.code = LVN_GETDISPINFOA;
            request.item.mask = LVIF_TEXT;
            request.item.iItem = row;
            request.item.iSubItem = column;
            request.item.pszText = buffer;
            request.item.cchTextMax = MAX_PATH;
            GetCellText(&request);
        }
    }
}

// A hidden virtual list where the program keeps its own, with the table's rows.
HWND CreateHiddenList()
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    // The parent is never shown, so the list stays off the screen in spite of its own WS_VISIBLE.
    // Only the list is returned; its creator reaches the parent through GetParent to destroy both.
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
    return CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
                           0, 0, 600, 400, parent, nullptr, nullptr, nullptr);
}

// Row -1 addresses every item at once. The mask equals the state, so the given bits are set and
// the others stay as they are.
void SelectRow(HWND list, int row, UINT state)
{
    LVITEMA item = {};
    item.stateMask = state;
    item.state = state;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

enum class Selected { kNone, kOneRow, kEveryRow };

// Refreshes that alternate between N processes and the same without the first,
// so every row moves by one each time; with a real list holding the selection.
double ShiftingRefresh(int count, Selected selected)
{
    ScriptedSnapshot all = ScriptedSnapshot::Distinct(count);
    ScriptedSnapshot firstGone = all;
    // With 1000 processes, the one at row 500 goes to row 499 in this snapshot and back again in
    // the next.
    firstGone.records.erase(firstGone.records.begin());
    ScriptedProcessServices script;
    script.Alternate(all, firstGone);
    HWND list = CreateHiddenList();
    // The list is put in place before the first refresh. That refresh is not timed: it gives the
    // selection below rows to land on.
    ShellState.listView = list;
    RefreshProcessTable();
    if (selected == Selected::kOneRow)
        SelectRow(list, count / 2, LVIS_SELECTED | LVIS_FOCUSED);
    if (selected == Selected::kEveryRow)
        SelectRow(list, -1, LVIS_SELECTED);
    double cost = MedianMicroseconds(count >= 10000 ? 21 : 61, RefreshProcessTable);
    // Destroying the parent takes the child list with it.
    DestroyWindow(GetParent(list));
    ResetProgramState();
    return cost;
}

// Sends each line to the console and to the file. A null file, from a failed fopen, leaves the
// console output alone.
struct Output {
    FILE *file;
    // The hidden object pointer counts as the first argument, so the format is the second and its
    // values start at the third.
    void Line(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        // Longer text is cut to 255 characters by vsnprintf, which still ends it with a null.
        char text[256];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof text, format, args);
        va_end(args);
        fputs(text, stdout);
        if (file)
            fputs(text, file);
    }
};

std::string DefaultOutputPath()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    // Keeps the last separator: "C:\build\bench.exe" becomes "C:\build\". With no separator, npos
    // + 1 wraps to 0 and the whole name goes, which leaves a path relative to the current
    // directory.
    folder.erase(folder.find_last_of("\\/") + 1);
    return folder + "refresh_bench.txt";
}

} // namespace

int main(int argc, char **argv)
{
    std::string outputPath = argc > 1 ? argv[1] : DefaultOutputPath();
    Output out{fopen(outputPath.c_str(), "w")};

    out.Line("Refresh, median of repeated runs (microseconds)\n");
    out.Line("%-12s %12s %12s %14s\n", "processes", "refresh", "bare walk", "extra/process");
    double costAt1000 = 0;
    double costAt10000 = 0;
    // The order matters: the count of 100 also stores its cost in costAt10000, so 10000 must come
    // later to overwrite it before the growth line is printed.
    for (int count : {100, 1000, 10000}) {
        ScriptedSnapshot snapshot = ScriptedSnapshot::Distinct(count);
        ScriptedProcessServices script(snapshot);
        int runs = count >= 10000 ? 31 : 101;
        // An untimed refresh takes in the new processes first, so the timed ones measure the
        // steady case.
        RefreshProcessTable();
        double refresh = MedianMicroseconds(runs, RefreshProcessTable);
        double walk = MedianMicroseconds(runs, BareWalk);
        // The last column is what a refresh adds to the walk, per process: 900 against 400
        // microseconds for 1000 processes gives 0.500.
        out.Line("%-12d %12.1f %12.1f %14.3f\n", count, refresh, walk, (refresh - walk) / count);
        (count == 1000 ? costAt1000 : costAt10000) = refresh;
    }
    // The scripted services ended with the loop above. The reset and an untimed refresh keep
    // scripted rows out of the real measurement.
    ResetProgramState();
    RefreshProcessTable();
    double real = MedianMicroseconds(31, RefreshProcessTable);
    double realWalk = MedianMicroseconds(31, BareWalk);
    out.Line("%-12s %12.1f %12.1f   (%u processes)\n", "real", real, realWalk, static_cast<unsigned>(ProcessTable.size()));
    // A ratio of 10 means cost in proportion to the number of processes; more than that means each
    // process costs more in a larger table.
    out.Line("growth 1,000 -> 10,000: %.2f times\n\n", costAt10000 / costAt1000);

    // A process is new to the table once: then its creation time is read.
    out.Line("First refresh, every process new (microseconds)\n");
    out.Line("%-12s %12s %12s %14s\n", "processes", "first", "none new", "extra/new one");
    for (int count : {1000, 10000}) {
        ScriptedProcessServices script(ScriptedSnapshot::Distinct(count));
        int runs = count >= 10000 ? 21 : 61;
        // The reset is inside the timed work because each run must start with no known processes,
        // so its own cost counts towards the first refresh. The last run leaves the table filled
        // for the steady measurement that follows.
        double first = MedianMicroseconds(runs, [] {
            ResetProcessMonitor();
            RefreshProcessTable();
        });
        double steady = MedianMicroseconds(runs, RefreshProcessTable);
        out.Line("%-12d %12.1f %12.1f %14.3f\n", count, first, steady, (first - steady) / count);
    }
    {
        ResetProgramState();
        double first = MedianMicroseconds(31, [] {
            ResetProcessMonitor();
            RefreshProcessTable();
        });
        double steady = MedianMicroseconds(31, RefreshProcessTable);
        unsigned count = static_cast<unsigned>(ProcessTable.size());
        out.Line("%-12s %12.1f %12.1f %14.3f   (%u processes)\n", "real", first, steady, (first - steady) / count, count);
        // The ids are copied out beforehand, so the timed loop holds little but the queries.
        std::vector<DWORD> ids;
        for (const PROCESSENTRY32 &row : ProcessTable)
            ids.push_back(row.th32ProcessID);
        double query = MedianMicroseconds(31, [&] {
            for (DWORD id : ids)
                ReadCreationTime(id);
        });
        // The median covers a pass over all the ids, so it is divided by their number: 600
        // microseconds for 200 ids prints 3.0.
        out.Line("one creation-time query of a real process: %.1f\n\n", query / static_cast<double>(ids.size()));
    }
    ResetProgramState();

    out.Line("Refresh while every row moves by one, with a real list (microseconds)\n");
    out.Line("%-12s %14s %14s %14s\n", "processes", "no selection", "one selected", "all selected");
    for (int count : {1000, 10000}) {
        double none = ShiftingRefresh(count, Selected::kNone);
        double one = ShiftingRefresh(count, Selected::kOneRow);
        double every = ShiftingRefresh(count, Selected::kEveryRow);
        out.Line("%-12d %14.1f %14.1f %14.1f\n", count, none, one, every);
    }
    out.Line("\n");

    out.Line("One paint: every cell of 40 rows of a 10,000-row table (microseconds)\n");
    {
        ScriptedSnapshot snapshot = ScriptedSnapshot::Distinct(10000);
        for (ScriptedProcess &p : snapshot.records)
            p.modulePath = "C:\\Programs\\" + p.imageName;
        ScriptedProcessServices script(snapshot);
        RefreshProcessTable();
        // Both ranges are painted once untimed, so work done only on a row's first paint stays out
        // of the medians.
        PaintRows(0);
        PaintRows(9960);
        double top = MedianMicroseconds(201, [] { PaintRows(0); });
        double bottom = MedianMicroseconds(201, [] { PaintRows(9960); });
        // A ratio near 1 means the cost of a cell does not depend on how far down the table its
        // row is.
        out.Line("%-12s %12.1f\n%-12s %12.1f\nbottom / top: %.2f\n", "top", top, "bottom", bottom, bottom / top);
    }
    ResetProgramState();
    if (out.file)
        fclose(out.file);
    return 0;
}
