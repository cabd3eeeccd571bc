// Runs the real program while processes start and end several times a second,
// and watches it from outside: handles, GDI and USER objects, private bytes,
// whether its window answers within five seconds, whether a failure box
// appears, and whether it ends when closed. Under Wine, which reports no GDI
// objects or private bytes, those two are reported as not measured, handles
// come from the system handle list and USER objects are counted as windows.
// Every wait has a limit, and the report says which one ran out.
// Usage: endurance_probe SECONDS WARMUP_SECONDS [REPORT_FILE]
// Exits 1 on a leak or a failure.
#include "tests/support/child_process.h"
#include "tests/support/process_windows.h"
#include "tests/support/remote_list_view.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// How long the window may take to answer a check before it counts as unanswered.
const DWORD kAnswerLimitMs = 5000;
// How long a churn child may take to report that it runs, and to end once ended.
const DWORD kChildStartLimitMs = 10000;
const DWORD kChildEndLimitMs = 5000;
// How long past a child's end a process it started may show as created, in
// the 100-ns units of process times.
const ULONGLONG kLateHostTicks = 5ULL * 10000000;
// How long the program may take to end once its window is closed.
const DWORD kCloseLimitMs = 30000;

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

ULONGLONG FileTimeValue(const FILETIME &time)
{
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

ULONGLONG CreationTime(HANDLE process)
{
    FILETIME created = {}, exited = {}, kernel = {}, user = {};
    return GetProcessTimes(process, &created, &exited, &kernel, &user) ? FileTimeValue(created) : 0;
}

// 0 when no process has the identifier now.
ULONGLONG CreationTimeOf(DWORD processId)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return 0;
    ULONGLONG created = CreationTime(process);
    CloseHandle(process);
    return created;
}

ULONGLONG ExitTime(HANDLE process)
{
    FILETIME created = {}, exited = {}, kernel = {}, user = {};
    return GetProcessTimes(process, &created, &exited, &kernel, &user) ? FileTimeValue(exited) : 0;
}

// The processes that start and end beside the program. Under Wine each child,
// a console program started without a window, gets a console host of its own
// as it starts; a child ended before its host is connected leaves the host
// running for good. Like every process Wine starts below this one, the host
// writes its standard error where this probe does, so CTest, reading that to
// its end, would wait for it to its timeout. A child is ended only once it has
// reported its path, which it does from main, with its console in place.
class Churn {
public:
    explicit Churn(std::string program) : program_(std::move(program)) {}
    ~Churn() { EndAll(); }

    void StartOne()
    {
        auto child = std::make_unique<ChildProcess>();
        if (child->Start(program_))
            ++started_;
        running_.push_back(std::move(child));
    }
    void EndOldest()
    {
        End(*running_.front());
        running_.pop_front();
    }
    void EndAll()
    {
        while (!running_.empty())
            EndOldest();
    }
    size_t running() const { return running_.size(); }
    int started() const { return started_; }
    int notStarted() const { return notStarted_; }
    int notEnded() const { return notEnded_; }

    // Processes that an ended child started and that still run: reported, and
    // ended here, since nothing else would end them. A console host the
    // system was still making as its child was ended shows a creation time a
    // few milliseconds past the child's end. The parent's identifier alone
    // could be a later process's, one that has it now and started sooner.
    std::vector<std::string> EndWhatTheyLeft() const
    {
        std::vector<std::string> left;
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE)
            return left;
        std::vector<PROCESSENTRY32> entries;
        PROCESSENTRY32 entry;
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
            entries.push_back(entry);
        CloseHandle(snapshot);
        for (const PROCESSENTRY32 &candidate : entries) {
            const Lifetime *parent = nullptr;
            ULONGLONG created = 0;
            for (const Lifetime &child : ended_) {
                if (child.processId != candidate.th32ParentProcessID)
                    continue;
                if (!created)
                    created = CreationTimeOf(candidate.th32ProcessID);
                if (created >= child.created && created <= child.ended + kLateHostTicks) {
                    parent = &child;
                    break;
                }
            }
            if (!parent)
                continue;
            ULONGLONG holder = CreationTimeOf(parent->processId);
            if (holder > parent->ended && holder <= created)
                continue;
            left.push_back(std::string(candidate.szExeFile) + " " + std::to_string(candidate.th32ProcessID));
            HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, candidate.th32ProcessID);
            if (process) {
                TerminateProcess(process, 99);
                WaitForSingleObject(process, kChildEndLimitMs);
                CloseHandle(process);
            }
        }
        return left;
    }

private:
    struct Lifetime {
        DWORD processId;
        ULONGLONG created;
        ULONGLONG ended;
    };

    void End(ChildProcess &child)
    {
        if (!child.handle())
            return;
        ULONGLONG created = CreationTime(child.handle());
        if (child.ReadLine(kChildStartLimitMs).empty())
            ++notStarted_;
        TerminateProcess(child.handle(), 99);
        if (WaitForSingleObject(child.handle(), kChildEndLimitMs) != WAIT_OBJECT_0)
            ++notEnded_;
        ended_.push_back({child.pid(), created, ExitTime(child.handle())});
    }

    std::string program_;
    std::deque<std::unique_ptr<ChildProcess>> running_;
    std::vector<Lifetime> ended_;
    int started_ = 0;
    int notStarted_ = 0;
    int notEnded_ = 0;
};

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

    Churn churn(ChildProcess::BesideTests("idle_child.exe"));
    Sample first;
    int slowAnswers = 0;
    int boxes = 0;
    DWORD start = GetTickCount();
    DWORD nextCheck = start;
    bool warmedUp = false;

    while (GetTickCount() - start < static_cast<DWORD>(seconds) * 1000) {
        // Four processes a second start and four end.
        churn.StartOne();
        if (churn.running() > 6)
            churn.EndOldest();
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
    churn.EndAll();
    // A refresh has run with the churn gone once the list shows none of it.
    RemoteListView list(program.handle(), listView);
    bool settled = false;
    for (DWORD waited = GetTickCount(); list.ok() && GetTickCount() - waited < 30000; Sleep(50)) {
        if ((settled = !ListShowsChurn(list)))
            break;
    }
    Sample last = TakeSample(process, program.pid());
    // Looked for once the list has settled: a host still being made as its
    // child ended has shown by then.
    std::vector<std::string> leftByChurn = churn.EndWhatTheyLeft();
    bool running = WaitForSingleObject(program.handle(), 0) == WAIT_TIMEOUT;

    // Closed as a user closes it, the program ends by itself, soon and with 0.
    bool closed = false;
    bool boxAtClose = false;
    DWORD exitCode = STILL_ACTIVE;
    DWORD closeMs = 0;
    if (running) {
        DWORD asked = GetTickCount();
        PostMessageA(window, WM_CLOSE, 0, 0);
        closed = program.WaitForExit(kCloseLimitMs);
        closeMs = GetTickCount() - asked;
        boxAtClose = !closed && FailureBoxShown(program.pid());
        exitCode = closed ? program.ExitCode() : STILL_ACTIVE;
    }

    const bool wine = UnderWine();
    char head[256];
    std::snprintf(head, sizeof head, "endurance: %d s, %d processes started and ended\n%-16s %12s %12s\n", seconds,
                  churn.started(), "", "after warm-up", "at the end");
    std::string text = head;
    AppendRow(text, "handles", first.handles, last.handles, true);
    AppendRow(text, "GDI objects", first.gdiObjects, last.gdiObjects, !wine);
    AppendRow(text, wine ? "windows" : "USER objects", first.userObjects, last.userObjects, true);
    AppendRow(text, "private KiB", static_cast<unsigned long>(first.privateBytes / 1024),
              static_cast<unsigned long>(last.privateBytes / 1024), !wine);
    AppendRow(text, "working set KiB", static_cast<unsigned long>(first.workingSet / 1024),
              static_cast<unsigned long>(last.workingSet / 1024), true);
    char line[256];
    std::snprintf(line, sizeof line, "unanswered checks: %d, failure boxes: %d, running after the churn: %s\n",
                  slowAnswers, boxes, running ? "yes" : "no");
    text += line;
    if (!running)
        std::snprintf(line, sizeof line, "closed: not asked, the program had stopped\n");
    else if (closed)
        std::snprintf(line, sizeof line, "closed: ended %lu ms after WM_CLOSE, exit code %lu\n",
                      static_cast<unsigned long>(closeMs), static_cast<unsigned long>(exitCode));
    else
        std::snprintf(line, sizeof line, "closed: still running %lu ms after WM_CLOSE, a failure box open: %s\n",
                      static_cast<unsigned long>(closeMs), boxAtClose ? "yes" : "no");
    text += line;
    std::snprintf(line, sizeof line,
                  "churn: %d not reporting within %lu ms, %d not ended within %lu ms, %zu processes left by them\n",
                  churn.notStarted(), static_cast<unsigned long>(kChildStartLimitMs), churn.notEnded(),
                  static_cast<unsigned long>(kChildEndLimitMs), leftByChurn.size());
    text += line;
    for (const std::string &left : leftByChurn)
        text += "  left running by an ended child, ended here: " + left + "\n";

    // Noise allowance: a handle or two may be open mid-refresh when sampled.
    bool leaked = last.handles > first.handles + 4 || last.gdiObjects > first.gdiObjects ||
                  last.userObjects > first.userObjects;
    bool closeFailed = running && (!closed || exitCode != 0);
    bool churnFailed = churn.notStarted() > 0 || churn.notEnded() > 0 || !leftByChurn.empty();
    bool failed = leaked || slowAnswers > 0 || boxes > 0 || !running || !settled || closeFailed || churnFailed;
    text += failed ? "verdict: FAIL" : "verdict: ok";
    text += leaked ? ", objects grew" : "";
    text += slowAnswers > 0 ? ", checks unanswered" : "";
    text += boxes > 0 ? ", a failure box showed" : "";
    text += !running ? ", the program stopped" : "";
    text += !settled ? ", the list still showed the churn's processes 30 s after they ended" : "";
    text += running && !closed ? ", the program did not end within " + std::to_string(kCloseLimitMs / 1000) +
                                     " s of WM_CLOSE"
                               : "";
    text += closed && exitCode != 0 ? ", the program ended with a code other than 0" : "";
    text += churnFailed ? ", the churn's own processes did not start, end or go as asked" : "";
    text += failed ? "\n"
                   : " (handles within 4 of the warm-up's, no more windows or GDI objects, every check answered, no "
                     "failure box, ended with 0 when closed)\n";
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    if (report) {
        std::fputs(text.c_str(), report);
        std::fclose(report);
    }
    CloseHandle(process);
    return failed ? 1 : 0;
}
