// Runs the real program while processes start and end several times a second,
// and watches it from outside: handles, GDI and USER objects, private bytes,
// whether its window answers within five seconds, and whether a failure box
// appears. Under Wine, which reports no GDI objects or private bytes, those two
// are reported as not measured, handles come from the system handle list and
// USER objects are counted as windows.
// Usage: endurance_probe SECONDS WARMUP_SECONDS [REPORT_FILE]
// Exits 1 on a leak or a failure.
#include "tests/support/child_process.h"
#include "tests/support/process_windows.h"
#include "tests/support/remote_list_view.h"

#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

// How long the window may take to answer a check before it counts as unanswered.
const DWORD kAnswerLimitMs = 5000;

struct Sample {
    DWORD handles = 0;
    DWORD gdiObjects = 0;
    DWORD userObjects = 0;
    SIZE_T privateBytes = 0;
    SIZE_T workingSet = 0;
};

// Wine answers GetProcessHandleCount with 0, but its system handle list is
// real: count the entries that belong to the process.
DWORD CountHandlesInSystemList(DWORD processId)
{
    struct HandleEntry {
        ULONG ownerId;
        BYTE objectType;
        BYTE flags;
        USHORT value;
        PVOID object;
        ULONG access;
    };
    using Query = LONG(WINAPI *)(ULONG, PVOID, ULONG, PULONG);
    auto query = reinterpret_cast<Query>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query)
        return 0;
    const ULONG kSystemHandleInformation = 16;
    std::vector<BYTE> buffer(1 << 20);
    for (int attempt = 0; attempt < 4; ++attempt) {
        ULONG needed = 0;
        LONG status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == 0)
            break;
        buffer.assign(buffer.size() * 4, 0);
    }
    ULONG count = *reinterpret_cast<const ULONG *>(buffer.data());
    const auto *entries = reinterpret_cast<const HandleEntry *>(buffer.data() + sizeof(ULONG_PTR));
    DWORD mine = 0;
    for (ULONG i = 0; i < count; ++i)
        mine += entries[i].ownerId == processId;
    return mine;
}

Sample TakeSample(HANDLE process, DWORD processId)
{
    Sample s;
    GetProcessHandleCount(process, &s.handles);
    if (s.handles == 0)
        s.handles = CountHandlesInSystemList(processId);
    s.gdiObjects = GetGuiResources(process, GR_GDIOBJECTS);
    s.userObjects = GetGuiResources(process, GR_USEROBJECTS);
    if (s.userObjects == 0) {
        // Wine does not count USER objects; its windows are the ones that matter here.
        s.userObjects = static_cast<DWORD>(CountProcessWindows(processId));
    }
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&memory), sizeof memory)) {
        s.privateBytes = memory.PrivateUsage;
        s.workingSet = memory.WorkingSetSize;
    }
    return s;
}

// Wine's ntdll exports wine_get_version; Windows' does not.
bool UnderWine()
{
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// One row of the report: the two figures, or, for what the system does not
// report, a note in their place.
void AppendRow(std::string &text, const char *name, unsigned long first, unsigned long last, bool measured)
{
    char row[128];
    if (measured)
        std::snprintf(row, sizeof row, "%-16s %12lu %12lu\n", name, first, last);
    else
        std::snprintf(row, sizeof row, "%-16s %25s\n", name, "not measured under Wine");
    text += row;
}

// Whether the list shows a row of the churn's program.
bool ListShowsChurn(const RemoteListView &list)
{
    for (const SnapshotRow &row : list.Rows()) {
        if (row.imageName == "idle_child.exe")
            return true;
    }
    return false;
}

bool FailureBoxShown(DWORD processId)
{
    for (HWND box : ProcessWindows(processId, "#32770")) {
        if (IsWindowVisible(box))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    int warmup = argc > 2 ? std::atoi(argv[2]) : 10;
    FILE *report = argc > 3 ? std::fopen(argv[3], "w") : nullptr;

    ChildProcess program;
    if (!program.Start(ChildProcess::BesideTests("Ostrevane.exe"))) {
        std::printf("FAIL: Ostrevane.exe did not start\n");
        return 1;
    }
    HWND window = WaitForProcessWindow(program.pid(), "Ostrevane", 15000);
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, program.pid());
    HWND listView = nullptr;
    for (DWORD waited = GetTickCount(); window && !listView && GetTickCount() - waited < 15000; Sleep(20))
        listView = ProgramListView(window);
    if (!window || !process || !listView) {
        std::printf("FAIL: no window to watch\n");
        return 1;
    }

    std::deque<std::unique_ptr<ChildProcess>> churn;
    std::string idle = ChildProcess::BesideTests("idle_child.exe");
    Sample first;
    int slowAnswers = 0;
    int boxes = 0;
    int started = 0;
    DWORD start = GetTickCount();
    DWORD nextCheck = start;
    bool warmedUp = false;

    while (GetTickCount() - start < static_cast<DWORD>(seconds) * 1000) {
        // Four processes a second start and four end.
        auto child = std::make_unique<ChildProcess>();
        if (child->Start(idle, "--quiet"))
            ++started;
        churn.push_back(std::move(child));
        if (churn.size() > 6)
            churn.pop_front();
        Sleep(250);

        if (!warmedUp && GetTickCount() - start >= static_cast<DWORD>(warmup) * 1000) {
            first = TakeSample(process, program.pid());
            warmedUp = true;
        }
        if (GetTickCount() >= nextCheck) {
            nextCheck += 1000;
            DWORD_PTR answer = 0;
            // Generous: a loaded machine answers late, a hung program never.
            if (!SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kAnswerLimitMs, &answer))
                ++slowAnswers;
            boxes += FailureBoxShown(program.pid());
        }
    }
    churn.clear();
    // A refresh has run with the churn gone once the list shows none of it.
    RemoteListView list(program.handle(), listView);
    bool settled = false;
    for (DWORD waited = GetTickCount(); list.ok() && GetTickCount() - waited < 30000; Sleep(50)) {
        if ((settled = !ListShowsChurn(list)))
            break;
    }
    Sample last = TakeSample(process, program.pid());
    bool running = WaitForSingleObject(program.handle(), 0) == WAIT_TIMEOUT;

    const bool wine = UnderWine();
    char head[256];
    std::snprintf(head, sizeof head, "endurance: %d s, %d processes started and ended\n%-16s %12s %12s\n", seconds,
                  started, "", "after warm-up", "at the end");
    std::string text = head;
    AppendRow(text, "handles", first.handles, last.handles, true);
    AppendRow(text, "GDI objects", first.gdiObjects, last.gdiObjects, !wine);
    AppendRow(text, wine ? "windows" : "USER objects", first.userObjects, last.userObjects, true);
    AppendRow(text, "private KiB", static_cast<unsigned long>(first.privateBytes / 1024),
              static_cast<unsigned long>(last.privateBytes / 1024), !wine);
    AppendRow(text, "working set KiB", static_cast<unsigned long>(first.workingSet / 1024),
              static_cast<unsigned long>(last.workingSet / 1024), true);
    char tail[160];
    std::snprintf(tail, sizeof tail, "unanswered checks: %d, failure boxes: %d, still running: %s\n", slowAnswers,
                  boxes, running ? "yes" : "no");
    text += tail;

    // Noise allowance: a handle or two may be open mid-refresh when sampled.
    bool leaked = last.handles > first.handles + 4 || last.gdiObjects > first.gdiObjects ||
                  last.userObjects > first.userObjects;
    bool failed = leaked || slowAnswers > 0 || boxes > 0 || !running || !settled;
    text += failed ? "verdict: FAIL" : "verdict: ok";
    text += leaked ? ", objects grew" : "";
    text += slowAnswers > 0 ? ", checks unanswered" : "";
    text += boxes > 0 ? ", a failure box showed" : "";
    text += !running ? ", the program stopped" : "";
    text += !settled ? ", the list still showed the churn's processes 30 s after they ended" : "";
    text += failed ? "\n" : " (handles within 4 of the warm-up's, no more windows or GDI objects, every check answered, no failure box)\n";
    std::fputs(text.c_str(), stdout);
    if (report) {
        std::fputs(text.c_str(), report);
        std::fclose(report);
    }

    PostMessageA(window, WM_CLOSE, 0, 0);
    program.WaitForExit(10000);
    CloseHandle(process);
    return failed ? 1 : 0;
}
