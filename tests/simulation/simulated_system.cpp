// The simulated system: processes starting, exiting and restarting, the
// clock, handles and snapshots, the process services the program calls in
// place of kernel32's, and the failure box. It may change the system and,
// where the program reads the system, record what the model needs (the rows a
// walk gave); it checks only the misuse of its own handles.

#include "tests/simulation/simulation_world.h"

#include <algorithm>

namespace simulation {

Simulation *active = nullptr;

int Simulation::LiveAt(DWORD pid) const
{
    for (int p : live_) {
        if (processes_[p].pid == pid)
            return p;
    }
    return -1;
}

DWORD Simulation::FreePid()
{
    std::set<DWORD> held;
    for (int p : live_)
        held.insert(processes_[p].pid);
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
    clock_ += 1 + static_cast<CreationTime>(random_.Below(1000));
    p.created = clock_;
    // Another process under this identifier created at the very same time
    // could not be told from this one, on Windows as here.
    for (const SimProcess &other : processes_) {
        if (other.pid == pid && other.created == p.created)
            ++p.created;
    }
    p.threads = 1 + static_cast<DWORD>(random_.Below(30));
    p.lasting = lasting;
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
    SimProcess old = processes_[process];
    Exit(process);
    const Program *program = &kPrograms[0];
    for (const Program &candidate : kPrograms) {
        if (old.name == candidate.name)
            program = &candidate;
    }
    int newcomer = StartProcess(*program, pid, old.parent, false);
    SimProcess &p = processes_[newcomer];
    p.terminable = old.terminable;
    p.modulesReadable = old.modulesReadable;
    p.imageReadable = old.imageReadable;
    return newcomer;
}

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
    processes_[system].path.clear();
    int count = 12 + random_.Below(40);
    for (int i = 0; i < count; ++i) {
        DWORD parent = live_.empty() || random_.Percent(20) ? 0 : processes_[live_[random_.Below(static_cast<int>(live_.size()))]].pid;
        DWORD pid = FreePid();
        if (pid)
            StartProcess(kPrograms[random_.Below(kProgramCount)], pid, parent, i < 2);
    }
}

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
        DWORD pid = processes_[p].pid;
        Exit(p);
        int other = StartProcess(kPrograms[random_.Below(kProgramCount)], pid,
                                 random_.Percent(50) ? processes_[p].parent : 0, false);
        Log("exit " + Describe(p) + ", identifier taken by " + Describe(other));
    } else if (kind < 70) {
        CreationTime back = static_cast<CreationTime>(1 + random_.Below(7200)) * kSecond;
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
            EmptyModelTable();
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return INVALID_HANDLE_VALUE;
        }
        SimHandle handle{HandleKind::kProcessSnapshot, {}, 0, outcome == Outcome::kFirstFails, -1};
        for (int p : live_)
            handle.records.emplace_back(p, processes_[p].threads);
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
    int p = LiveAt(processId);
    if (p < 0 || !processes_[p].modulesReadable) {
        SetLastError(ERROR_PARTIAL_COPY);
        return INVALID_HANDLE_VALUE;
    }
    SimHandle handle{HandleKind::kModuleSnapshot, {}, 0, false, p};
    return NewHandle(std::move(handle));
}

namespace {
void FillName(PROCESSENTRY32 *entry, const SimProcess &p, DWORD threads)
{
    DWORD size = entry->dwSize;
    *entry = PROCESSENTRY32{};
    entry->dwSize = size;
    entry->th32ProcessID = p.pid;
    entry->th32ParentProcessID = p.parent;
    entry->cntThreads = threads;
    lstrcpynA(entry->szExeFile, p.name.c_str(), MAX_PATH);
}
} // namespace

BOOL Simulation::First(HANDLE snapshot, PROCESSENTRY32 *entry)
{
    auto it = handles_.find(snapshot);
    if (it == handles_.end() || it->second.kind != HandleKind::kProcessSnapshot) {
        Fail("(d) Process32First on a handle that is not an open process snapshot");
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    SimHandle &handle = it->second;
    if (handle.firstFails) {
        Log("refresh: walk cannot start");
        EmptyModelTable();
        SetLastError(kWalkError);
        return FALSE;
    }
    Log("refresh: " + std::to_string(handle.records.size()) + " records");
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
    if (handle.next >= handle.records.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    const std::pair<int, DWORD> &record = handle.records[handle.next++];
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
    const SimProcess &p = processes_[it->second.process];
    if (!p.timeReadable) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    created->dwLowDateTime = static_cast<DWORD>(p.created);
    created->dwHighDateTime = static_cast<DWORD>(p.created >> 32);
    return TRUE;
}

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
    handles_.erase(it);
    if (processSnapshot) {
        listCount_ = static_cast<int>(table_.size());
        fewestRowsSinceMinimise_ = std::min(fewestRowsSinceMinimise_, listCount_);
        fewestRowsThisStep_ = std::min(fewestRowsThisStep_, listCount_);
    }
    return TRUE;
}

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

// --- the services, forwarded to the simulation that runs -------------------

namespace {

HANDLE WINAPI SimCreateSnapshot(DWORD flags, DWORD processId) { return active->CreateSnapshot(flags, processId); }
BOOL WINAPI SimProcess32First(HANDLE s, PROCESSENTRY32 *e) { return active->First(s, e); }
BOOL WINAPI SimProcess32Next(HANDLE s, PROCESSENTRY32 *e) { return active->Next(s, e); }
BOOL WINAPI SimModule32First(HANDLE s, MODULEENTRY32 *m) { return active->ModuleFirst(s, m); }
HANDLE WINAPI SimOpenProcess(DWORD access, BOOL, DWORD processId) { return active->Open(access, processId); }
BOOL WINAPI SimImageName(HANDLE p, DWORD, LPSTR name, PDWORD size) { return active->ImageName(p, name, size); }
BOOL WINAPI SimImageNameW(HANDLE p, DWORD flags, LPWSTR name, PDWORD size)
{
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
    return active->Times(p, created);
}
BOOL WINAPI SimTerminate(HANDLE p, UINT) { return active->Terminate(p); }
DWORD WINAPI SimWait(HANDLE, DWORD) { return WAIT_OBJECT_0; }
BOOL WINAPI SimClose(HANDLE h) { return active->Close(h); }
void WINAPI SimSleep(DWORD milliseconds) { active->Pause(milliseconds); }

} // namespace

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

} // namespace simulation
