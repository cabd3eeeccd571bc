/*
 * Drives the program's window through seeded random steps against made-up processes, checking it
 * against a model kept alongside. Run routes the program's process calls and failure box to the
 * active Simulation, starts the world and the window, then alternates Step and CheckInvariants
 * until the steps run out or something fails. The model follows from inside those calls: starting
 * a walk rebuilds the expected table, closing the snapshot publishes its row count. A failure box
 * runs steps inside itself, so refreshes and clicks can nest. The service pointers are global, so
 * one simulation runs at a time.
 */
#include "tests/simulation/simulation.h"

#include "app/main_window.h"
#include "app/program_state.h"
#include "app/shell_state.h"
#include "process/cell_text.h"
#include "process/process_services.h"
#include "process/process_table.h"
#include "tests/support/list_access.h"
#include "ui/failure_box.h"
#include "ui/processes_page.h"

#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// splitmix64: the same numbers on every compiler and standard library.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next()
    {
        // Unsigned arithmetic wraps on overflow, and the state steps by a fixed amount, so the
        // seed alone decides the sequence.
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. For n of zero or less it gives 0 without drawing a number, so such a call
    // does not shift the sequence for later ones.
    int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    bool Percent(int p) { return Below(100) < p; }

private:
    uint64_t state_;
};

// Times are counted in FILETIME units of 100 ns, so a second is 10,000,000 of them.
const CreationTime kSecond = 10000000;
const CreationTime kMillisecond = 10000;
const DWORD kFirstPid = 8;
// FreePid hands out 8 + 4 * k for k from 0 to 63, that is 8 to 260. The System process holds 4,
// which therefore cannot come up.
const int kPidPool = 64; // few identifiers, so they are handed out again often
// First reports this error for a walk that cannot start, and Box expects the same number in the
// text, so both must use this constant.
const DWORD kWalkError = ERROR_ACCESS_DENIED;
// Letters typed closer together than the list's 450 ms make one search.
const DWORD kLetterGapMs = 700;

struct Program {
    const char *name;
    const char *folder;
};
const Program kPrograms[] = {
    {"worker.exe", "C:\\Program Files\\Worker\\"},   {"Watchdog.exe", "C:\\Program Files\\Worker\\"},
    {"agent.exe", "C:\\Program Files\\Agent\\"},     {"backup.exe", "D:\\Tools\\"},
    {"shell.exe", "C:\\Windows\\"},                  {"sync.exe", "C:\\Users\\help\\AppData\\Sync\\"},
    {"updater.exe", "C:\\Program Files\\Updater\\"}, {"svchost.exe", "C:\\Windows\\System32\\"},
    {"Spooler.exe", "C:\\Windows\\System32\\"},      {"notes.exe", "C:\\Windows\\"},
};
const int kProgramCount = static_cast<int>(sizeof kPrograms / sizeof kPrograms[0]);
// First letters of the names, and one that starts none.
const char kLetters[] = "wWasubnSqz";

// One simulated process. Its index in processes_ is its identity: entries are never removed, so an
// exited process can still be described and compared after its identifier has gone to another.
struct SimProcess {
    DWORD pid = 0;
    DWORD parent = 0;
    std::string name;
    std::string path;
    CreationTime created = 0;
    DWORD threads = 1;
    bool alive = true;
    // The readable and terminable flags decide which service calls succeed: Open with
    // PROCESS_TERMINATE, Times, module snapshots and ImageName.
    bool terminable = true;
    bool timeReadable = true;
    bool modulesReadable = true;
    bool imageReadable = true;
    bool lasting = false; // a system process that never exits
};

// A row as the program should hold it: the record it shows, and the process
// it stands for. A process replaced under the same identifier, parent and
// name while its row is not highlighted shows in no record: the row goes on
// standing for the process first listed there.
struct RowModel {
    int record;   // the process whose snapshot record the row shows
    int process;  // the process the row stands for
    bool timeKnown;
};

enum class HandleKind { kProcessSnapshot, kModuleSnapshot, kProcess };
// What an open handle stands for. A process snapshot uses records, next and firstFails. A module
// snapshot or process handle uses process, an index and not an identifier, so it keeps meaning the
// same process after the identifier is reused.
struct SimHandle {
    HandleKind kind;
    std::vector<std::pair<int, DWORD>> records; // process and thread count, in snapshot order
    size_t next = 0;
    bool firstFails = false;
    int process = -1;
};

// What the next process snapshot will do: give its records, fail to be taken, or be taken but fail
// on its first record. CreateSnapshot uses the value once and returns to kRecords.
enum class Outcome { kRecords, kCannotTake, kFirstFails };

// The processes ended during one press of End Process. Presses can nest through the failure box,
// so each has its own frame and Terminate writes to the innermost.
struct PressFrame {
    std::vector<int> ended;
};

class Simulation;
// The service functions are plain function pointers and carry no object, so they find the running
// simulation here. Run sets it before installing them and clears it after putting the real ones
// back.
Simulation *active = nullptr;

class Simulation {
public:
    Simulation(uint64_t seed) : seed_(seed), random_(seed) {}
    SimulationOutcome Run(int steps);

    // The simulated system's side of the process services.
    HANDLE CreateSnapshot(DWORD flags, DWORD processId);
    BOOL First(HANDLE snapshot, PROCESSENTRY32 *entry);
    BOOL Next(HANDLE snapshot, PROCESSENTRY32 *entry);
    BOOL ModuleFirst(HANDLE snapshot, MODULEENTRY32 *module);
    HANDLE Open(DWORD access, DWORD processId);
    BOOL ImageName(HANDLE process, LPSTR name, PDWORD size);
    BOOL Times(HANDLE process, LPFILETIME created);
    BOOL Terminate(HANDLE process);
    BOOL Close(HANDLE handle);
    // The program's waits only move the simulated clock, so they take no real time.
    void Pause(DWORD milliseconds) { clock_ += milliseconds * kMillisecond; }
    int Box(const char *text, const char *caption);

private:
    // The system.
    void StartWorld();
    int StartProcess(const Program &program, DWORD pid, DWORD parent, bool lasting);
    int Restart(int process, DWORD pid);
    void Exit(int process);
    DWORD FreePid();
    int LiveAt(DWORD pid) const;
    int RandomLive(bool endableOnly);
    void SystemEvent();
    HANDLE NewHandle(SimHandle handle);

    // The user.
    void Step(bool nested);
    void Tick();
    void Highlight();
    void PressEndProcess();
    void TypeLetter();
    void Scroll();
    void Resize();
    void MinimiseOrRestore();

    // The model.
    void RebuildModelTable(const std::vector<std::pair<int, DWORD>> &records);
    void EmptyModelTable();
    int FirstHighlighted(bool &timeKnown) const;
    bool Endable(int process, bool timeKnown) const;
    std::string ExpectedPath(const RowModel &row) const;
    void CheckInvariants(const char *step);
    bool TimerArmed() const;

    void Fail(const std::string &invariant);
    void Log(const std::string &event);
    std::string Describe(int process) const;

    uint64_t seed_;
    Random random_;
    int step_ = 0;
    std::string failure_;
    std::deque<std::string> log_;

    std::vector<SimProcess> processes_;
    // Holds indexes into processes_ for the processes still alive; the order is the one a snapshot
    // lists them in.
    std::vector<int> live_; // in snapshot order
    // The identifiers of up to four latest exits, newest last. FreePid favours the newest.
    std::vector<DWORD> recentlyFreed_;
    CreationTime clock_ = 0;
    // SystemEvent sets this and the flag below ahead of time; they take effect at the next process
    // snapshot, whoever causes it.
    Outcome nextOutcome_ = Outcome::kRecords;
    bool duplicateNext_ = false;
    std::map<HANDLE, SimHandle> handles_;
    // Raised by 4 for every new handle and never lowered, so a closed value is not given out again
    // and a second close of it is noticed.
    uintptr_t nextHandle_ = 0x7A0000;
    int snapshotsTaken_ = 0;
    int boxesOpen_ = 0;
    // How many Step calls are running, one inside another. Above 1, the step runs within a failure
    // box opened during an outer step.
    int depth_ = 0;
    std::vector<PressFrame> presses_;
    DWORD lastLetterTick_ = 0;
    // Set by actions that may scroll the list. While it is set, a changed top row is not held
    // against the program.
    bool viewMovedByUser_ = false;

    // The rows the program's table should hold. It is empty after a failed refresh, while
    // listCount_ may still be the earlier count until a snapshot handle is closed.
    std::vector<RowModel> table_;
    std::vector<RowModel> lastRows_; // the last table that had rows
    int listCount_ = 0;
    std::set<int> highlighted_; // the processes the user highlighted
    bool minimised_ = false;
    int topBeforeMinimise_ = 0;
    // The two lowest counts are kept because a list that shrinks even briefly may lose its scroll
    // position, although the rows are back by the time the view is checked.
    int fewestRowsSinceMinimise_ = 0;
    int fewestRowsThisStep_ = 0;

    HWND window_ = nullptr;
};

// --- the system ------------------------------------------------------------

int Simulation::LiveAt(DWORD pid) const
{
    // At most one live process should hold an identifier, so the first match is the answer; -1
    // means that no live process has it.
    for (int p : live_) {
        if (processes_[p].pid == pid)
            return p;
    }
    return -1;
}

// Finds an identifier that neither a live process nor an open process handle holds, or returns 0
// when the tries run out. Callers then start nothing.
DWORD Simulation::FreePid()
{
    std::set<DWORD> held;
    for (int p : live_)
        held.insert(processes_[p].pid);
    // Windows keeps an identifier reserved while a handle to its process is open, even after the
    // exit, so such identifiers are not free here either.
    for (const auto &h : handles_) {
        if (h.second.kind == HandleKind::kProcess)
            held.insert(processes_[h.second.process].pid);
    }
    // Right after an exit, its identifier is often the next one handed out.
    if (!recentlyFreed_.empty() && random_.Percent(40)) {
        DWORD pid = recentlyFreed_.back();
        if (!held.count(pid))
            return pid;
    }
    // Random tries, not a scan: 256 draws over 64 values, so a free identifier can be missed when
    // few are left.
    for (int tries = 0; tries < 4 * kPidPool; ++tries) {
        DWORD pid = kFirstPid + 4 * static_cast<DWORD>(random_.Below(kPidPool));
        if (!held.count(pid))
            return pid;
    }
    return 0;
}

int Simulation::StartProcess(const Program &program, DWORD pid, DWORD parent, bool lasting)
{
    SimProcess p;
    p.pid = pid;
    p.parent = parent;
    p.name = program.name;
    p.path = std::string(program.folder) + program.name;
    // The clock moves on by 1 to 1000 units before each start, so processes started in a row get
    // different creation times unless the clock was set back.
    clock_ += 1 + static_cast<CreationTime>(random_.Below(1000));
    p.created = clock_;
    // Another process under this identifier created at the very same time
    // could not be told from this one, on Windows as here.
    for (const SimProcess &other : processes_) {
        // Exited processes are compared too, as rows may still stand for them. Equal times can
        // come up because SystemEvent sets the clock back.
        if (other.pid == pid && other.created == p.created)
            ++p.created;
    }
    p.threads = 1 + static_cast<DWORD>(random_.Below(30));
    p.lasting = lasting;
    // Lasting processes cannot be opened for ending and have no readable modules; whether their
    // time and image name can be read is drawn separately, so rows with an unknown creation time
    // occur.
    if (lasting) {
        p.terminable = false;
        p.timeReadable = random_.Percent(50);
        p.modulesReadable = false;
        p.imageReadable = random_.Percent(50);
    } else {
        p.terminable = !random_.Percent(10);
        p.timeReadable = true;
        p.modulesReadable = !random_.Percent(15);
        p.imageReadable = !random_.Percent(10);
    }
    processes_.push_back(p);
    int process = static_cast<int>(processes_.size()) - 1;
    // New processes mostly come last in a snapshot, but not always.
    if (!live_.empty() && random_.Percent(15))
        live_.insert(live_.begin() + random_.Below(static_cast<int>(live_.size())), process);
    else
        live_.push_back(process);
    return process;
}

// The process must be in live_, since the result of the find is erased unchecked. Callers pick it
// from the live ones or test alive first.
void Simulation::Exit(int process)
{
    processes_[process].alive = false;
    live_.erase(std::find(live_.begin(), live_.end(), process));
    recentlyFreed_.push_back(processes_[process].pid);
    if (recentlyFreed_.size() > 4)
        recentlyFreed_.erase(recentlyFreed_.begin());
}

// The same program, started again by the same parent under the same identifier.
int Simulation::Restart(int process, DWORD pid)
{
    // A copy, not a reference: StartProcess appends to processes_, which may move its elements.
    SimProcess old = processes_[process];
    Exit(process);
    const Program *program = &kPrograms[0];
    for (const Program &candidate : kPrograms) {
        if (old.name == candidate.name)
            program = &candidate;
    }
    int newcomer = StartProcess(*program, pid, old.parent, false);
    SimProcess &p = processes_[newcomer];
    // The same program keeps the same access rules, so only its creation time and thread count
    // tell the newcomer from the old process.
    p.terminable = old.terminable;
    p.modulesReadable = old.modulesReadable;
    p.imageReadable = old.imageReadable;
    return newcomer;
}

// Picks evenly among the live processes, or gives -1 if there are none. The flag leaves out the
// lasting ones only; a process that refuses to be ended by the user may still exit by itself.
int Simulation::RandomLive(bool endableOnly)
{
    std::vector<int> candidates;
    for (int p : live_) {
        if (!endableOnly || !processes_[p].lasting)
            candidates.push_back(p);
    }
    if (candidates.empty())
        return -1;
    return candidates[random_.Below(static_cast<int>(candidates.size()))];
}

void Simulation::StartWorld()
{
    clock_ = 132500000000000000ull + static_cast<CreationTime>(random_.Below(1000000)) * kSecond;
    int system = StartProcess(Program{"System", ""}, 4, 0, true);
    // Without a path, ImageName refuses this process and ExpectedPath is empty for it.
    processes_[system].path.clear();
    // 12 to 51 more processes, fewer than the 64 identifiers of the pool. The first two of them
    // are lasting, like System.
    int count = 12 + random_.Below(40);
    for (int i = 0; i < count; ++i) {
        DWORD parent = live_.empty() || random_.Percent(20) ? 0 : processes_[live_[random_.Below(static_cast<int>(live_.size()))]].pid;
        DWORD pid = FreePid();
        if (pid)
            StartProcess(kPrograms[random_.Below(kProgramCount)], pid, parent, i < 2);
    }
}

// Changes the system behind the program's back; the program learns of it at its next refresh. Out
// of 100 draws, 22 start a process, 20 end one, 14 restart one, 8 give its identifier to another,
// 10 move the clock, and 26 spoil or alter the next snapshot.
void Simulation::SystemEvent()
{
    int kind = random_.Below(100);
    if (kind < 22) {
        DWORD pid = FreePid();
        if (!pid)
            return;
        DWORD parent = live_.empty() || random_.Percent(10) ? 0 : processes_[live_[random_.Below(static_cast<int>(live_.size()))]].pid;
        int p = StartProcess(kPrograms[random_.Below(kProgramCount)], pid, parent, false);
        Log("start " + Describe(p));
    } else if (kind < 42) {
        int p = RandomLive(true);
        if (p < 0)
            return;
        Log("exit " + Describe(p));
        Exit(p);
    } else if (kind < 56) {
        int p = RandomLive(true);
        if (p < 0)
            return;
        int newcomer = Restart(p, processes_[p].pid);
        Log("restart " + Describe(p) + " as " + Describe(newcomer));
    } else if (kind < 64) {
        int p = RandomLive(true);
        if (p < 0)
            return;
        // Taking the identifier over at once tests that rows are matched by more than the
        // identifier. Half the time the parent stays the same too, so that only the name can
        // differ.
        DWORD pid = processes_[p].pid;
        Exit(p);
        int other = StartProcess(kPrograms[random_.Below(kProgramCount)], pid,
                                 random_.Percent(50) ? processes_[p].parent : 0, false);
        Log("exit " + Describe(p) + ", identifier taken by " + Describe(other));
    } else if (kind < 70) {
        CreationTime back = static_cast<CreationTime>(1 + random_.Below(7200)) * kSecond;
        // Setting the clock back by up to two hours lets a later process have an earlier creation
        // time than an older one.
        clock_ -= back;
        Log("clock back " + std::to_string(back / kSecond) + " s");
    } else if (kind < 74) {
        clock_ += static_cast<CreationTime>(1 + random_.Below(7200)) * kSecond;
        Log("clock forward");
    } else if (kind < 81) {
        nextOutcome_ = Outcome::kCannotTake;
        Log("next snapshot cannot be taken");
    } else if (kind < 90) {
        nextOutcome_ = Outcome::kFirstFails;
        Log("next walk cannot start");
    } else {
        // Stays set through a snapshot that cannot be taken and applies to the next one that is.
        duplicateNext_ = true;
        Log("next snapshot lists a process twice");
    }
}

HANDLE Simulation::NewHandle(SimHandle handle)
{
    nextHandle_ += 4;
    HANDLE value = reinterpret_cast<HANDLE>(nextHandle_);
    handles_[value] = std::move(handle);
    return value;
}

// Serves process and module snapshots. The process kind uses up the planned outcome and copies the
// live list, so exits and starts during the walk do not change what the walk returns.
HANDLE Simulation::CreateSnapshot(DWORD flags, DWORD processId)
{
    if (flags & TH32CS_SNAPPROCESS) {
        ++snapshotsTaken_;
        if (minimised_)
            Fail("(f) a process snapshot was taken while minimised");
        Outcome outcome = nextOutcome_;
        nextOutcome_ = Outcome::kRecords;
        if (outcome == Outcome::kCannotTake) {
            Log("refresh: no snapshot");
            // The program should now hold no rows, but listCount_ stays: there is no handle to
            // close, and closing is what publishes a count. The list then has rows that show
            // nothing.
            EmptyModelTable();
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return INVALID_HANDLE_VALUE;
        }
        SimHandle handle{HandleKind::kProcessSnapshot, {}, 0, outcome == Outcome::kFirstFails, -1};
        for (int p : live_)
            handle.records.emplace_back(p, processes_[p].threads);
        // The copy goes somewhere after its original, with 7 added to its thread count so that the
        // records differ. With 5 records and at = 3, it goes in at position 4 or 5, the latter
        // being the end.
        if (duplicateNext_ && !handle.records.empty()) {
            duplicateNext_ = false;
            int at = random_.Below(static_cast<int>(handle.records.size()));
            std::pair<int, DWORD> again(handle.records[at].first, handle.records[at].second + 7);
            handle.records.insert(handle.records.begin() + at + 1 +
                                      random_.Below(static_cast<int>(handle.records.size()) - at),
                                  again);
        }
        return NewHandle(std::move(handle));
    }
    // A module snapshot goes by the live holder of the identifier, which may be a different
    // process from the one the program listed.
    int p = LiveAt(processId);
    if (p < 0 || !processes_[p].modulesReadable) {
        SetLastError(ERROR_PARTIAL_COPY);
        return INVALID_HANDLE_VALUE;
    }
    SimHandle handle{HandleKind::kModuleSnapshot, {}, 0, false, p};
    return NewHandle(std::move(handle));
}

void FillName(PROCESSENTRY32 *entry, const SimProcess &p, DWORD threads)
{
    // The caller sets dwSize before the call, as the Toolhelp functions require, so it is kept
    // while the rest of the entry is cleared.
    DWORD size = entry->dwSize;
    *entry = PROCESSENTRY32{};
    entry->dwSize = size;
    entry->th32ProcessID = p.pid;
    entry->th32ParentProcessID = p.parent;
    entry->cntThreads = threads;
    lstrcpynA(entry->szExeFile, p.name.c_str(), MAX_PATH);
}

BOOL Simulation::First(HANDLE snapshot, PROCESSENTRY32 *entry)
{
    auto it = handles_.find(snapshot);
    if (it == handles_.end() || it->second.kind != HandleKind::kProcessSnapshot) {
        Fail("(d) Process32First on a handle that is not an open process snapshot");
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    SimHandle &handle = it->second;
    // The table is emptied here, but the snapshot handle remains open and the program still has to
    // close it.
    if (handle.firstFails) {
        Log("refresh: walk cannot start");
        EmptyModelTable();
        SetLastError(kWalkError);
        return FALSE;
    }
    Log("refresh: " + std::to_string(handle.records.size()) + " records");
    // The model is rebuilt as the walk starts, using the highlight of this moment. Closing the
    // snapshot later publishes the number of rows.
    RebuildModelTable(handle.records);
    handle.next = 0;
    return Next(snapshot, entry);
}

BOOL Simulation::Next(HANDLE snapshot, PROCESSENTRY32 *entry)
{
    auto it = handles_.find(snapshot);
    if (it == handles_.end() || it->second.kind != HandleKind::kProcessSnapshot) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    SimHandle &handle = it->second;
    // This error marks the normal end of a walk, as with the real Process32Next.
    if (handle.next >= handle.records.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    const std::pair<int, DWORD> &record = handle.records[handle.next++];
    // An index in processes_ keeps its identifier, parent and name for good, so a process that
    // exited since the snapshot is still reported as it was.
    FillName(entry, processes_[record.first], record.second);
    return TRUE;
}

BOOL Simulation::ModuleFirst(HANDLE snapshot, MODULEENTRY32 *module)
{
    auto it = handles_.find(snapshot);
    if (it == handles_.end() || it->second.kind != HandleKind::kModuleSnapshot) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Just one module is offered, the executable itself, since its path is what the path column
    // shows.
    const SimProcess &p = processes_[it->second.process];
    DWORD size = module->dwSize;
    *module = MODULEENTRY32{};
    module->dwSize = size;
    module->th32ProcessID = p.pid;
    lstrcpynA(module->szModule, p.name.c_str(), MAX_MODULE_NAME32 + 1);
    lstrcpynA(module->szExePath, p.path.c_str(), MAX_PATH);
    return TRUE;
}

HANDLE Simulation::Open(DWORD access, DWORD processId)
{
    int p = LiveAt(processId);
    if (p < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Only the right to terminate is refused here. Unreadable times and image names are refused
    // later, by Times and ImageName, on a handle that opened normally.
    if ((access & PROCESS_TERMINATE) && !processes_[p].terminable) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    SimHandle handle{HandleKind::kProcess, {}, 0, false, p};
    return NewHandle(std::move(handle));
}

BOOL Simulation::ImageName(HANDLE process, LPSTR name, PDWORD size)
{
    auto it = handles_.find(process);
    if (it == handles_.end() || it->second.kind != HandleKind::kProcess) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const SimProcess &p = processes_[it->second.process];
    if (!p.imageReadable || p.path.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // On entry size is the room including the terminator, on return the length without it. The 20
    // characters of C:\Windows\notes.exe need a size of at least 21 and set it to 20.
    if (p.path.size() + 1 > *size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    lstrcpynA(name, p.path.c_str(), static_cast<int>(*size));
    *size = static_cast<DWORD>(p.path.size());
    return TRUE;
}

BOOL Simulation::Times(HANDLE process, LPFILETIME created)
{
    auto it = handles_.find(process);
    if (it == handles_.end() || it->second.kind != HandleKind::kProcess) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Reads the process the handle was opened for, alive or not. If another process took the
    // identifier meanwhile, its time is not the one returned.
    const SimProcess &p = processes_[it->second.process];
    if (!p.timeReadable) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    created->dwLowDateTime = static_cast<DWORD>(p.created);
    created->dwHighDateTime = static_cast<DWORD>(p.created >> 32);
    return TRUE;
}

// Ends the process the handle stands for and notes it in the innermost press. An end with no press
// under way is a failure and leaves the process alive. The terminable flag was already applied
// when the handle was opened.
BOOL Simulation::Terminate(HANDLE process)
{
    auto it = handles_.find(process);
    if (it == handles_.end() || it->second.kind != HandleKind::kProcess) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    int p = it->second.process;
    if (presses_.empty()) {
        Fail("(a) " + Describe(p) + " was ended, but End Process was not pressed");
        return FALSE;
    }
    // Exited since the handle was opened: the call fails, nothing is recorded, and Exit is not run
    // twice on one process.
    if (!processes_[p].alive) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    presses_.back().ended.push_back(p);
    Log("ended " + Describe(p));
    Exit(p);
    return TRUE;
}

BOOL Simulation::Close(HANDLE handle)
{
    auto it = handles_.find(handle);
    if (it == handles_.end()) {
        Fail("(d) a handle that is not open was closed");
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The refresh publishes its count right after closing its snapshot.
    bool processSnapshot = it->second.kind == HandleKind::kProcessSnapshot;
    // The kind was read beforehand, because erasing makes the iterator invalid.
    handles_.erase(it);
    if (processSnapshot) {
        // After a walk that could not start, table_ is empty and the count falls to 0. A module
        // snapshot or process handle changes no count.
        listCount_ = static_cast<int>(table_.size());
        fewestRowsSinceMinimise_ = std::min(fewestRowsSinceMinimise_, listCount_);
        fewestRowsThisStep_ = std::min(fewestRowsThisStep_, listCount_);
    }
    return TRUE;
}

// Stands in for the message box: checks the wording, then behaves as its modal loop would, and
// returns as if OK was clicked. With ERROR_ACCESS_DENIED being 5, text and caption must both read
// "33 5".
int Simulation::Box(const char *text, const char *caption)
{
    std::string expected = "33 " + std::to_string(kWalkError);
    if (expected != text || expected != caption)
        Fail(std::string("the failure box reads [") + caption + "] [" + text + "], not [" + expected + "]");
    if (boxesOpen_ > 0)
        Fail("a second failure box opened while one was open");
    ++boxesOpen_;
    Log("failure box opens");
    // The box's modal loop dispatches: timer ticks and the user's clicks come in.
    int nested = random_.Below(4);
    for (int i = 0; i < nested && failure_.empty(); ++i)
        Step(true);
    Log("failure box closed with OK");
    --boxesOpen_;
    return IDOK;
}

// --- the model -------------------------------------------------------------

void Simulation::EmptyModelTable()
{
    table_.clear();
}

// Works out the rows a walk over these records should give, carrying each row's process over from
// the previous table where identifier, parent and name agree.
void Simulation::RebuildModelTable(const std::vector<std::pair<int, DWORD>> &records)
{
    std::vector<RowModel> previous;
    previous.swap(table_);
    std::set<DWORD> listed;
    for (const std::pair<int, DWORD> &record : records) {
        const SimProcess &p = processes_[record.first];
        if (!listed.insert(p.pid).second)
            continue; // one row per identifier, at the first record's place
        RowModel row{record.first, record.first, p.timeReadable};
        for (const RowModel &before : previous) {
            const SimProcess &shown = processes_[before.record];
            // Say #5 exits and #9 takes its identifier, parent and name. An unhighlighted row then
            // has record 9 but still process 5. If the row was highlighted and its time known, it
            // becomes process 9, and since highlighted_ holds 5, the highlight must go.
            if (shown.pid == p.pid && shown.parent == p.parent && shown.name == p.name) {
                row.process = before.process;
                row.timeKnown = before.timeKnown;
                // A highlighted row is looked at again: a newcomer under its
                // identifier shows as what it is.
                if (row.timeKnown && highlighted_.count(row.process)) {
                    row.process = record.first;
                    row.timeKnown = p.timeReadable;
                }
            }
        }
        table_.push_back(row);
    }
    // Kept for FirstHighlighted, which needs the rows the user last saw after a failed refresh has
    // emptied the table.
    if (!table_.empty())
        lastRows_ = table_;
}

// The process that the first highlighted row stands for, -1 for none.
int Simulation::FirstHighlighted(bool &timeKnown) const
{
    timeKnown = false;
    if (listCount_ == 0)
        return -1;
    // A highlight can outlast the rows' contents: with the table emptied but the list still
    // holding its count, the highlighted row stands for what it last showed.
    const std::vector<RowModel> &rows = table_.empty() ? lastRows_ : table_;
    // Rows at or past the list's count are not on screen, so they cannot be the target.
    for (size_t r = 0; r < rows.size() && static_cast<int>(r) < listCount_; ++r) {
        if (highlighted_.count(rows[r].process)) {
            timeKnown = rows[r].timeKnown;
            return rows[r].process;
        }
    }
    return -1;
}

// Tells when a press must succeed. When this is false, PressEndProcess accepts either result,
// provided that nothing but the target was ended.
bool Simulation::Endable(int process, bool timeKnown) const
{
    const SimProcess &p = processes_[process];
    return p.alive && p.terminable && timeKnown && p.imageReadable && !p.path.empty();
}

std::string Simulation::ExpectedPath(const RowModel &row) const
{
    // Goes by the process the row stands for, not by the record. A row whose process was replaced
    // unnoticed therefore shows an empty path, or the old path if it was read in time.
    const SimProcess &p = processes_[row.process];
    if (!p.alive || !(p.modulesReadable || p.imageReadable))
        return "";
    return p.path;
}

bool Simulation::TimerArmed() const
{
    // Stopping a timer that runs and starting it again changes nothing here:
    // the simulation delivers its ticks itself.
    if (!KillTimer(ShellState.page, kRefreshTimerId))
        return false;
    SetTimer(ShellState.page, kRefreshTimerId, kRefreshPeriodMs, RefreshTimerProc);
    return true;
}

// Compares the program with the model and reports the first difference. It belongs between
// top-level steps: inside a failure box a snapshot may still be open and the table half way
// through a refresh.
void Simulation::CheckInvariants(const char *step)
{
    if (!failure_.empty())
        return;
    HWND list = ShellState.listView;
    std::string where = std::string(" after ") + step;

    // (d) every handle closed by the operation that opened it
    if (!handles_.empty())
        return Fail("(d) " + std::to_string(handles_.size()) + " handles left open" + where);
    if (ProcessTable.walkFailureShown || boxesOpen_ != 0)
        return Fail("a failure box is still marked open" + where);

    // (f) minimised: no timer; shown: the timer runs
    if (minimised_ && TimerArmed())
        return Fail("(f) a refresh timer is armed while minimised" + where);
    if (!minimised_ && !TimerArmed())
        return Fail("(f) no refresh timer while the window is shown" + where);

    // (c) the rows are the system's processes in snapshot order, one per
    // identifier, and every cell in view shows its process
    if (ListItemCount(list) != listCount_)
        return Fail("(c) the list has " + std::to_string(ListItemCount(list)) + " rows, the model " +
                    std::to_string(listCount_) + where);
    if (ProcessTable.size() != table_.size())
        return Fail("(c) the table has " + std::to_string(ProcessTable.size()) + " rows, the model " +
                    std::to_string(table_.size()) + where);
    for (size_t r = 0; r < table_.size(); ++r) {
        const PROCESSENTRY32 *row = ProcessTable.RowAt(static_cast<int>(r));
        const SimProcess &p = processes_[table_[r].record];
        if (row->th32ProcessID != p.pid || row->th32ParentProcessID != p.parent || p.name != row->szExeFile)
            return Fail("(c) row " + std::to_string(r) + " holds " + row->szExeFile + " " +
                        std::to_string(row->th32ProcessID) + ", the snapshot " + Describe(table_[r].record) + where);
    }
    int top = static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
    int perPage = static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
    // The bound includes top + perPage, since the count per page covers whole rows and one more
    // may be partly in view.
    for (int r = top; r <= top + perPage && r < listCount_; ++r) {
        std::string cells[kColumnCount];
        for (int c = 0; c < kColumnCount; ++c)
            cells[c] = ListCellText(list, r, c);
        // Rows past the end of the table keep these empty strings, so after a failed refresh the
        // leftover rows must show nothing.
        std::string expected[kColumnCount];
        if (r < static_cast<int>(table_.size())) {
            const SimProcess &shown = processes_[table_[r].record];
            expected[kColumnImageName] = shown.name;
            expected[kColumnParentId] = std::to_string(shown.parent);
            expected[kColumnProcessId] = std::to_string(shown.pid);
            expected[kColumnPath] = ExpectedPath(table_[r]);
        }
        for (int c = 0; c < kColumnCount; ++c) {
            // A path that was read before its process went may still show.
            bool pathMayStay = c == kColumnPath && r < static_cast<int>(table_.size()) &&
                               cells[c] == processes_[table_[r].process].path;
            if (cells[c] != expected[c] && !pathMayStay)
                return Fail("(c) row " + std::to_string(r) + " column " + std::to_string(c) + " shows [" +
                            cells[c] + "], not [" + expected[c] + "]" + where);
        }
    }

    // (b) the highlight is on the processes the user highlighted, while listed
    if (!table_.empty()) {
        // Both lists of rows must run in ascending order for the comparison to work. With an empty
        // table the check is skipped, as there are no processes for the highlight to be on.
        std::vector<int> expected;
        for (size_t r = 0; r < table_.size(); ++r) {
            if (highlighted_.count(table_[r].process))
                expected.push_back(static_cast<int>(r));
        }
        std::vector<int> actual = SelectedListRows(list);
        if (actual != expected) {
            std::ostringstream out;
            out << "(b) highlighted rows {";
            for (int r : actual)
                out << " " << r;
            out << " }, the user's {";
            for (int r : expected)
                out << " " << r;
            out << " }" << where;
            return Fail(out.str());
        }
    }
}

// --- the user --------------------------------------------------------------

void Simulation::Tick()
{
    if (!TimerArmed())
        return;
    Log("timer tick");
    // Calls the timer procedure directly instead of waiting for Windows to deliver WM_TIMER, so
    // the seed decides when refreshes happen.
    RefreshTimerProc(ShellState.page, WM_TIMER, kRefreshTimerId, 0);
}

void Simulation::Highlight()
{
    HWND list = ShellState.listView;
    if (minimised_ || listCount_ == 0)
        return;
    std::vector<int> rows;
    // One draw in ten clears the highlight. Otherwise it is mostly one row, or sometimes one to
    // three, and equal draws merge below, so fewer rows may result.
    int count = random_.Percent(10) ? 0 : 1 + (random_.Percent(30) ? random_.Below(3) : 0);
    for (int i = 0; i < count; ++i)
        rows.push_back(random_.Below(listCount_));
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Rotating the order, for instance {2, 5, 9} to {5, 9, 2}, means the rows are not always
    // highlighted from the top down.
    if (!rows.empty() && random_.Percent(30))
        std::rotate(rows.begin(), rows.begin() + random_.Below(static_cast<int>(rows.size())), rows.end());
    SelectListRows(list, rows);
    viewMovedByUser_ = true; // the list brings a newly focused row into view
    std::ostringstream out;
    out << "user highlights rows {";
    for (int r : rows)
        out << " " << r;
    out << " }";
    Log(out.str());
    if (!table_.empty()) {
        highlighted_.clear();
        // The model remembers processes, not row numbers, so the highlight is expected to follow
        // them when a refresh moves their rows.
        for (int r : rows) {
            if (r < static_cast<int>(table_.size()))
                highlighted_.insert(table_[r].process);
        }
    } else {
        // Rows that show nothing stand for no process: a click there, even one
        // that leaves the highlight where it was, leaves it standing for none.
        highlighted_.clear();
    }
}

void Simulation::PressEndProcess()
{
    if (minimised_)
        return;
    bool timeKnown = false;
    // Target and expectation are settled before the click, because the click changes which
    // processes are alive and may run nested steps that change the highlight.
    int target = FirstHighlighted(timeKnown);
    bool mustEnd = target >= 0 && Endable(target, timeKnown);
    Log("user presses End Process" + (target >= 0 ? " on " + Describe(target) : std::string(" with nothing highlighted")));
    presses_.push_back(PressFrame());
    // SendMessage returns after the click is fully handled, nested steps included. Inner presses
    // have removed their own frames by then, so the last frame is this one again.
    SendMessageA(ShellState.button, BM_CLICK, 0, 0);
    PressFrame press = presses_.back();
    presses_.pop_back();
    if (!failure_.empty())
        return;
    for (int ended : press.ended) {
        if (ended != target)
            return Fail("(a) End Process ended " + Describe(ended) + ", not the highlighted " +
                        (target >= 0 ? Describe(target) : std::string("nothing")));
    }
    if (mustEnd && press.ended.empty())
        return Fail("(a) End Process did not end the highlighted " + Describe(target) + ", which it could end");
    if (press.ended.size() > 1)
        return Fail("(a) End Process ended more than one process");
}

// Sends one letter to the list and checks its search for the next row whose name starts with it,
// ignoring case. It is left out of nested steps, and may wait in real time.
void Simulation::TypeLetter()
{
    HWND list = ShellState.listView;
    if (minimised_)
        return;
    char letter = kLetters[random_.Below(static_cast<int>(sizeof kLetters) - 1)];
    // A letter typed soon after another extends the search: apart, each starts
    // one. The list reads the same tick count, which lags under load.
    while (lastLetterTick_ != 0 && GetTickCount() - lastLetterTick_ < kLetterGapMs)
        Sleep(20);
    int focus = FocusedListRow(list);
    std::vector<int> before = SelectedListRows(list);
    int found = -1;
    int count = static_cast<int>(table_.size());
    if (count > 0 && listCount_ > 0) {
        // The search starts after the focused row and wraps round.
        int start = focus < 0 || focus + 1 >= count ? 0 : focus + 1;
        for (int i = 0; i < count; ++i) {
            int r = (start + i) % count;
            const std::string &name = processes_[table_[r].record].name;
            if (!name.empty() && std::tolower(static_cast<unsigned char>(name[0])) ==
                                     std::tolower(static_cast<unsigned char>(letter))) {
                found = r;
                break;
            }
        }
    }
    Log(std::string("user types '") + letter + "'");
    DWORD since = GetTickCount() - lastLetterTick_;
    SendMessageA(list, WM_CHAR, static_cast<WPARAM>(letter), 1); // repeat count 1, as a key gives it
    lastLetterTick_ = GetTickCount();
    viewMovedByUser_ = true;
    std::vector<int> after = SelectedListRows(list);
    if (found < 0) {
        if (after != before)
            return Fail("(b) typing a letter no name starts with moved the highlight");
        return;
    }
    // A hit must leave exactly one row highlighted, replacing any earlier highlight of several
    // rows.
    if (after != std::vector<int>{found})
        return Fail("typing '" + std::string(1, letter) + "' highlighted " +
                    (after.empty() ? std::string("nothing") : "row " + std::to_string(after[0])) + ", not row " +
                    std::to_string(found) + " (" + Describe(table_[found].record) + "), the focus on row " +
                    std::to_string(focus) + ", " + std::to_string(since) + " ms after the last letter");
    // The search went by the name of the record shown, but the highlight belongs to the process
    // the row stands for.
    highlighted_ = {table_[found].process};
}

void Simulation::Scroll()
{
    HWND list = ShellState.listView;
    if (minimised_ || listCount_ == 0)
        return;
    int row = random_.Below(listCount_);
    Log("user scrolls to row " + std::to_string(row));
    // FALSE asks for the whole row to be brought into view, not just part of it.
    SendMessageA(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    viewMovedByUser_ = true;
}

void Simulation::Resize()
{
    if (minimised_)
        return;
    // Usually 160 to 859 wide and 160 to 719 high. Now and then either one is below 60, where
    // hardly a row fits and the layout has almost no room.
    int width = random_.Percent(5) ? random_.Below(60) : 160 + random_.Below(700);
    int height = random_.Percent(5) ? random_.Below(60) : 160 + random_.Below(560);
    Log("user resizes the window to " + std::to_string(width) + " by " + std::to_string(height));
    RECT outer = {0, 0, width, height};
    // The sizes drawn are for the client area, so the frame is added here before the window is set
    // to its outer size.
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrA(window_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrA(window_, GWL_EXSTYLE)));
    SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    viewMovedByUser_ = true;
}

void Simulation::MinimiseOrRestore()
{
    if (!minimised_) {
        Log("user minimises the window");
        // Read while the window still has its normal size, as the position to compare with after
        // restoring.
        topBeforeMinimise_ = static_cast<int>(SendMessageA(ShellState.listView, LVM_GETTOPINDEX, 0, 0));
        fewestRowsSinceMinimise_ = listCount_;
        ShowWindow(window_, SW_MINIMIZE);
        // Set after ShowWindow here but cleared before it when restoring. CreateSnapshot fails the
        // run while the flag is set, so a refresh made during the restore itself is allowed.
        minimised_ = true;
        return;
    }
    Log("user restores the window");
    minimised_ = false;
    bool movedBefore = viewMovedByUser_;
    // Cleared to learn whether steps nested in the restore moved the view, then joined with the
    // earlier value so that the outer step does not lose it.
    viewMovedByUser_ = false;
    ShowWindow(window_, SW_RESTORE);
    bool movedInside = viewMovedByUser_;
    viewMovedByUser_ = movedBefore || movedInside;
    if (!failure_.empty() || depth_ > 1 || movedInside)
        return;
    // (e) back where the user left it, unless that many rows are gone
    HWND list = ShellState.listView;
    int top = static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
    int perPage = static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
    // With row 10 at the top and 20 rows a page, the list must have kept at least 30 rows the
    // whole time for the check to apply; with fewer, it may have had to scroll up.
    if (topBeforeMinimise_ + perPage <= fewestRowsSinceMinimise_ && top != topBeforeMinimise_)
        Fail("(e) restored, the list shows row " + std::to_string(top) + " at the top, not row " +
             std::to_string(topBeforeMinimise_));
}

// Draws one action by weight. Nested steps leave out typing, resizing and idle time, and favour
// ticks and highlighting, which are the likeliest to disturb the refresh or press that waits for
// the box.
void Simulation::Step(bool nested)
{
    ++depth_;
    int choice = random_.Below(100);
    if (nested) {
        if (choice < 35)
            Tick();
        else if (choice < 60)
            Highlight();
        else if (choice < 78)
            SystemEvent();
        else if (choice < 90)
            PressEndProcess();
        else if (choice < 95)
            Scroll();
        else
            MinimiseOrRestore();
    } else {
        if (choice < 30)
            Tick();
        else if (choice < 55)
            SystemEvent();
        else if (choice < 71)
            Highlight();
        else if (choice < 80)
            PressEndProcess();
        else if (choice < 86)
            Scroll();
        else if (choice < 87)
            TypeLetter();
        else if (choice < 91)
            Resize();
        else if (choice < 95)
            MinimiseOrRestore();
        else
            clock_ += static_cast<CreationTime>(random_.Below(1000)) * kMillisecond;
    }
    --depth_;
}

void Simulation::Fail(const std::string &invariant)
{
    // Only the first failure is kept, as later ones may merely follow from it, and the log is
    // copied while it still ends with the events leading up to it.
    if (!failure_.empty())
        return;
    std::ostringstream out;
    out << "seed " << seed_ << ", step " << step_ << ": " << invariant << "\n  the events before it:";
    for (const std::string &event : log_)
        out << "\n    " << event;
    failure_ = out.str();
}

void Simulation::Log(const std::string &event)
{
    log_.push_back("step " + std::to_string(step_) + ": " + event);
    // Keeps the latest 40 events, so a long run does not produce an endless report.
    if (log_.size() > 40)
        log_.pop_front();
}

std::string Simulation::Describe(int process) const
{
    const SimProcess &p = processes_[process];
    // Gives for example "notes.exe 40 (#7)". The index separates processes that had the same name
    // and identifier.
    return p.name + " " + std::to_string(p.pid) + " (#" + std::to_string(process) + ")";
}

// --- the services, forwarded to the simulation that runs -------------------

HANDLE WINAPI SimCreateSnapshot(DWORD flags, DWORD processId) { return active->CreateSnapshot(flags, processId); }
BOOL WINAPI SimProcess32First(HANDLE s, PROCESSENTRY32 *e) { return active->First(s, e); }
BOOL WINAPI SimProcess32Next(HANDLE s, PROCESSENTRY32 *e) { return active->Next(s, e); }
BOOL WINAPI SimModule32First(HANDLE s, MODULEENTRY32 *m) { return active->ModuleFirst(s, m); }
HANDLE WINAPI SimOpenProcess(DWORD access, BOOL, DWORD processId) { return active->Open(access, processId); }
BOOL WINAPI SimImageName(HANDLE p, DWORD, LPSTR name, PDWORD size) { return active->ImageName(p, name, size); }
BOOL WINAPI SimImageNameW(HANDLE p, DWORD flags, LPWSTR name, PDWORD size)
{
    // Reuses the narrow version, so both give the same path and errors. The converted length
    // counts the terminator, so 21 is reported as 20; a buffer that is too small gives 0 and
    // FALSE.
    char narrow[MAX_PATH];
    DWORD narrowSize = MAX_PATH;
    if (!SimImageName(p, flags, narrow, &narrowSize))
        return FALSE;
    int length = MultiByteToWideChar(CP_ACP, 0, narrow, -1, name, static_cast<int>(*size));
    *size = length > 0 ? static_cast<DWORD>(length - 1) : 0;
    return length > 0;
}
BOOL WINAPI SimTimes(HANDLE p, LPFILETIME created, LPFILETIME, LPFILETIME, LPFILETIME)
{
    // Only the creation time is written; the caller's other three times are left as they were.
    return active->Times(p, created);
}
BOOL WINAPI SimTerminate(HANDLE p, UINT) { return active->Terminate(p); }
// Processes end at once in Terminate, so a wait on one is over immediately.
DWORD WINAPI SimWait(HANDLE, DWORD) { return WAIT_OBJECT_0; }
BOOL WINAPI SimClose(HANDLE h) { return active->Close(h); }
void WINAPI SimSleep(DWORD milliseconds) { active->Pause(milliseconds); }
int WINAPI SimBox(HWND, LPCSTR text, LPCSTR caption, UINT) { return active->Box(text, caption); }

ProcessServices SimulatedServices()
{
    ProcessServices services;
    services.createToolhelp32Snapshot = SimCreateSnapshot;
    services.process32First = SimProcess32First;
    services.process32Next = SimProcess32Next;
    services.module32First = SimModule32First;
    services.openProcess = SimOpenProcess;
    services.queryFullProcessImageName = SimImageName;
    services.queryFullProcessImageNameW = SimImageNameW;
    services.getProcessTimes = SimTimes;
    services.terminateProcess = SimTerminate;
    services.waitForSingleObject = SimWait;
    services.closeHandle = SimClose;
    services.sleep = SimSleep;
    return services;
}

SimulationOutcome Simulation::Run(int steps)
{
    active = this;
    // The services are replaced before anything of the program runs, and the world exists before
    // the window, so that refreshes during creation already find simulated processes.
    ProcessServiceCalls = SimulatedServices();
    FailureBoxCalls.messageBox = SimBox;
    ResetProgramState();
    StartWorld();

    HINSTANCE instance = GetModuleHandleA(nullptr);
    SeedLayout(ShellState.layout);
    ShellState.instance = instance;
    RegisterMainWindowClass(instance);
    Log("start-up");
    window_ = CreateMainWindow(instance);
    bool startMinimised = random_.Percent(10);
    if (startMinimised) {
        Log("shown minimised");
        // Set before the window is first shown, so showing it minimised must not cause a process
        // snapshot.
        minimised_ = true;
    }
    ShowWindow(window_, startMinimised ? SW_SHOWMINIMIZED : SW_SHOWNORMAL);

    SimulationOutcome outcome;
    CheckInvariants("start-up");
    for (step_ = 1; step_ <= steps && failure_.empty(); ++step_) {
        viewMovedByUser_ = false;
        // Starts from the count before the step; Close lowers it with every smaller refresh.
        fewestRowsThisStep_ = listCount_;
        HWND list = ShellState.listView;
        int top = static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
        Step(false);
        clock_ += static_cast<CreationTime>(1 + random_.Below(300)) * kMillisecond;
        // (e) refreshes leave the view where the user left it, unless the rows
        // it showed went, if only for a moment
        if (failure_.empty() && !viewMovedByUser_ && !minimised_) {
            int now = static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
            int perPage = static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
            // If the rows never fell below a full page from the old top, the top must not change.
            // Otherwise it may move up but not down: with top 10, 20 a page and a low of 25, a new
            // top of 5 passes and 11 fails.
            if (top + perPage <= fewestRowsThisStep_ ? now != top : now > top)
                Fail("(e) the list scrolled by itself from row " + std::to_string(top) + " to row " +
                     std::to_string(now));
        }
        CheckInvariants("the step");
    }
    // The loop adds one before it tests for a failure, so a run that breaks in step 7 leaves step_
    // at 8 and reports 7. A failure at start-up reports 0.
    outcome.steps = step_ - 1;
    outcome.kept = failure_.empty();
    outcome.failure = failure_;

    // The window goes while the simulated services are still installed, and before its class,
    // which cannot be unregistered while a window uses it.
    DestroyWindow(window_);
    UnregisterClassA(kMainWindowClass, instance);
    MSG message;
    // Throws away messages still queued for this thread, undispatched, so they do not reach the
    // window of the next simulation.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    ResetProgramState();
    ProcessServiceCalls = RealProcessServices();
    FailureBoxCalls = RealFailureBoxServices();
    active = nullptr;
    return outcome;
}

} // namespace

// Each call builds a new Simulation from its seed and puts the program's state and services back
// at the end, so calls can follow one another but not overlap.
SimulationOutcome RunSimulation(uint64_t seed, int steps)
{
    Simulation simulation(seed);
    return simulation.Run(steps);
}
