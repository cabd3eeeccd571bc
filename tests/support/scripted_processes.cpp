/*
 * Replaces the process functions the program calls with versions that answer from a script.
 * Constructing ScriptedProcessServices resets the shared state, indexes the script and installs
 * the functions in ProcessServiceCalls; its destructor puts the real ones back. Snapshots and
 * handles opened only for reading are scripted, while a process opened to be ended is real, so the
 * two kinds of handle are kept in separate collections and each function first finds out which it
 * was given. Counters and lists in the state tell a test what was called. Since there is one
 * state, one such object can be in use at a time.
 */
#include "tests/support/scripted_processes.h"

#include "tests/support/child_process.h"

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

enum class HandleKind { kProcessSnapshot, kModuleSnapshot, kProcess };

// What a scripted handle stands for. A process snapshot shares the full list of records; a module
// snapshot or an opened process holds a list of one, its own copy of the record, so a new script
// does not change what an open handle answers.
struct OpenHandle {
    HandleKind kind;
    std::shared_ptr<const std::vector<ScriptedProcess>> records; // frozen, as a real snapshot is
    size_t next = 0;
    DWORD processId = 0;
    // The number of records the walk delivers before it fails; SIZE_MAX is out of reach and means
    // no failure.
    size_t failsAfter = SIZE_MAX;
    DWORD walkError = 0;
};

struct ScriptState {
    ScriptedSnapshot snapshot;
    std::shared_ptr<const std::vector<ScriptedProcess>> frozen; // what the snapshots of this script list
    std::map<HANDLE, OpenHandle> open;
    uintptr_t nextHandle = 0x5C0000;
    std::vector<std::shared_ptr<const std::vector<ScriptedProcess>>> alternates; // taken in turn
    size_t nextAlternate = 0;
    std::set<HANDLE> real; // handles of real processes, opened to end them
    std::vector<DWORD> endRequests;
    std::vector<DWORD> pauses;
    // Holds positions in snapshot.records, so IndexScript must run again whenever the records are
    // replaced.
    std::unordered_map<DWORD, size_t> byId; // first record of each identifier in the script
    int creationTimesRead = 0;
    int processSnapshots = 0;
    int moduleSnapshots = 0;
    int badCloses = 0;
    std::function<void()> nextPause;
    std::function<void()> nextSnapshot;
};

// Takes a one-off action out before running it, so it may set the next.
void RunOnce(std::function<void()> &action)
{
    std::function<void()> now;
    now.swap(action);
    if (now)
        now();
}

ScriptState state;

// 2020-01-01, early enough for any scripted process.
const CreationTime kScriptedCreationTime = 132223104000000000ull;

HANDLE NewHandle(OpenHandle handle)
{
    // The number only grows within one state, so a closed value is not handed out again and a
    // second close shows up in badCloses.
    state.nextHandle += 4;
    HANDLE value = reinterpret_cast<HANDLE>(state.nextHandle);
    state.open[value] = std::move(handle);
    return value;
}

const ScriptedProcess *FindScripted(DWORD processId)
{
    auto it = state.byId.find(processId);
    return it == state.byId.end() ? nullptr : &state.snapshot.records[it->second];
}

void IndexScript()
{
    state.byId.clear();
    // emplace leaves an existing entry alone, so the first of several records with the same
    // identifier wins: for 100, 200, 100 the entry for 100 is position 0.
    for (size_t i = 0; i < state.snapshot.records.size(); ++i)
        state.byId.emplace(state.snapshot.records[i].processId, i);
}

FILETIME AsFileTime(CreationTime time)
{
    // The cast keeps the low 32 bits and the shift gives the high ones: 0x100000002 becomes low 2,
    // high 1. RealCreationTime joins them the other way round.
    return FILETIME{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
}

// As the system's conversion can: a text as long as the array fills it with
// no terminator.
template <size_t N>
void FillArray(char (&array)[N], const std::string &text)
{
    // For an array of 260, a text of 259 characters still gets its terminator and one of 260 does
    // not.
    if (text.size() >= N)
        memcpy(array, text.data(), N);
    else
        lstrcpynA(array, text.c_str(), N);
}

void FillRecord(const ScriptedProcess &p, PROCESSENTRY32 *entry)
{
    DWORD size = entry->dwSize;
    // Here the record leaves the name field untouched: the caller's bytes are saved over the
    // clearing and put back, so whatever was in the buffer before is still there afterwards.
    // dwSize is kept in both cases because the caller set it and passes the same structure to the
    // next call.
    if (!p.nameWritten) {
        char name[MAX_PATH];
        memcpy(name, entry->szExeFile, sizeof name);
        *entry = PROCESSENTRY32{};
        entry->dwSize = size;
        memcpy(entry->szExeFile, name, sizeof name);
        entry->th32ProcessID = p.processId;
        entry->th32ParentProcessID = p.parentId;
        entry->cntThreads = p.threads;
        entry->cntUsage = p.usage;
        return;
    }
    *entry = PROCESSENTRY32{};
    entry->dwSize = size;
    entry->th32ProcessID = p.processId;
    entry->th32ParentProcessID = p.parentId;
    entry->cntThreads = p.threads;
    entry->cntUsage = p.usage;
    entry->pcPriClassBase = 8;
    FillArray(entry->szExeFile, p.imageName);
}

HANDLE WINAPI ScriptedCreateSnapshot(DWORD flags, DWORD processId)
{
    if (flags & TH32CS_SNAPPROCESS) {
        ++state.processSnapshots;
        // Runs before the outcome and the records are looked at, so an action that calls Script
        // already decides what this very snapshot gives.
        RunOnce(state.nextSnapshot);
        if (state.snapshot.outcome == ScriptedSnapshot::kCannotTake) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return INVALID_HANDLE_VALUE;
        }
        if (!state.alternates.empty()) {
            // Positions 0, 1, 0, 1 and so on, for the two lists that Alternate stores.
            state.frozen = state.alternates[state.nextAlternate++ % state.alternates.size()];
        } else if (!state.frozen) {
            // Copied once per script; later snapshots share the copy until Script resets it.
            state.frozen = std::make_shared<const std::vector<ScriptedProcess>>(state.snapshot.records);
        }
        OpenHandle handle{HandleKind::kProcessSnapshot, state.frozen};
        handle.failsAfter = state.snapshot.walkFailsAfter;
        handle.walkError = state.snapshot.walkError;
        return NewHandle(std::move(handle));
    }
    ++state.moduleSnapshots;
    const ScriptedProcess *p = FindScripted(processId);
    // A process that is not in the script and one without a module path fail alike, with the same
    // error.
    if (!p || p->modulePath.empty()) {
        SetLastError(ERROR_PARTIAL_COPY);
        return INVALID_HANDLE_VALUE;
    }
    OpenHandle handle{HandleKind::kModuleSnapshot, std::make_shared<const std::vector<ScriptedProcess>>(1, *p)};
    return NewHandle(std::move(handle));
}

BOOL WalkNext(HANDLE snapshot, PROCESSENTRY32 *entry)
{
    auto it = state.open.find(snapshot);
    if (it == state.open.end() || it->second.kind != HandleKind::kProcessSnapshot) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    OpenHandle &handle = it->second;
    // Tested before the end of the list. With 5 records and a limit of 2, two records come out and
    // the third call fails with walkError; a limit of 5 gives all five and then walkError in place
    // of ERROR_NO_MORE_FILES. The position does not move on failure, so asking again fails the
    // same way.
    if (handle.next >= handle.failsAfter) {
        SetLastError(handle.walkError);
        return FALSE;
    }
    if (handle.next >= handle.records->size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    FillRecord((*handle.records)[handle.next++], entry);
    return TRUE;
}

BOOL WINAPI ScriptedProcess32First(HANDLE snapshot, PROCESSENTRY32 *entry)
{
    if (state.snapshot.outcome == ScriptedSnapshot::kFirstFails) {
        SetLastError(state.snapshot.firstError);
        return FALSE;
    }
    auto it = state.open.find(snapshot);
    // Starting again rewinds the walk; a wrong kind of handle is turned down by WalkNext.
    if (it != state.open.end())
        it->second.next = 0;
    return WalkNext(snapshot, entry);
}

BOOL WINAPI ScriptedProcess32Next(HANDLE snapshot, PROCESSENTRY32 *entry)
{
    return WalkNext(snapshot, entry);
}

BOOL WINAPI ScriptedModule32First(HANDLE snapshot, MODULEENTRY32 *module)
{
    auto it = state.open.find(snapshot);
    if (it == state.open.end() || it->second.kind != HandleKind::kModuleSnapshot) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The module answers with the process's image name as its module name, and its path goes
    // through FillArray, so a path that fills the array has no terminator.
    const ScriptedProcess &p = (*it->second.records)[0];
    DWORD size = module->dwSize;
    *module = MODULEENTRY32{};
    module->dwSize = size;
    module->th32ProcessID = p.processId;
    lstrcpynA(module->szModule, p.imageName.c_str(), MAX_MODULE_NAME32 + 1);
    FillArray(module->szExePath, p.modulePath);
    return TRUE;
}

// A process opened to be ended is a real one: tests script which identifier a
// row shows, and the real system says what that identifier is now. Opened only
// to read its image name or creation time, a scripted process answers from the
// script.
HANDLE WINAPI ScriptedOpenProcess(DWORD access, BOOL inherit, DWORD processId)
{
    const ScriptedProcess *p = FindScripted(processId);
    if (!(access & PROCESS_TERMINATE) && p) {
        OpenHandle handle{HandleKind::kProcess, std::make_shared<const std::vector<ScriptedProcess>>(1, *p)};
        handle.processId = processId;
        return NewHandle(std::move(handle));
    }
    HANDLE process = OpenProcess(access, inherit, processId);
    // Remembered so that later calls on this handle go to the system, and so that it counts as
    // open until it is closed.
    if (process)
        state.real.insert(process);
    return process;
}

// A real process whose record scripts an image path answers with that path,
// so a test can give a real child a path that Wine cannot start one from.
const ScriptedProcess *ScriptedImageOf(HANDLE process)
{
    // Null has two meanings here: a real process with no scripted path, which callers pass on to
    // the system, or a handle that is neither real nor an open process. They tell them apart by
    // looking in state.real. The pointer leads into the script or the open handle, so it must not
    // be kept past a new script or a close.
    if (state.real.count(process)) {
        const ScriptedProcess *p = FindScripted(GetProcessId(process));
        return p && !p->imagePath.empty() ? p : nullptr;
    }
    auto it = state.open.find(process);
    if (it == state.open.end() || it->second.kind != HandleKind::kProcess)
        return nullptr;
    return &(*it->second.records)[0];
}

BOOL WINAPI ScriptedQueryImageName(HANDLE process, DWORD flags, LPSTR name, PDWORD size)
{
    const ScriptedProcess *scripted = ScriptedImageOf(process);
    if (!scripted && state.real.count(process))
        return QueryFullProcessImageNameA(process, flags, name, size);
    if (!scripted) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const std::string &path = scripted->imagePath;
    if (path.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // On entry the size counts the terminator, on return it does not: a path of 20 characters
    // needs 21 and reports 20.
    if (path.size() + 1 > *size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    lstrcpynA(name, path.c_str(), static_cast<int>(*size));
    *size = static_cast<DWORD>(path.size());
    return TRUE;
}

BOOL WINAPI ScriptedProcessTimes(HANDLE process, LPFILETIME created, LPFILETIME exited, LPFILETIME kernel,
                                 LPFILETIME user)
{
    // Counted before anything is checked, so failed reads count too.
    ++state.creationTimesRead;
    if (state.real.count(process))
        return GetProcessTimes(process, created, exited, kernel, user);
    auto it = state.open.find(process);
    if (it == state.open.end() || it->second.kind != HandleKind::kProcess) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const ScriptedProcess &p = (*it->second.records)[0];
    // The script's own time comes first, then the real one for a process the test started; with
    // neither, the call fails as if access were denied.
    CreationTime time = p.created;
    // Only the test's own processes are real: another under a scripted
    // identifier (Wine's own, which come and go) is none of the script's.
    if (time == kUnknownCreationTime && IsTestsOwnProcess(p.processId))
        time = RealCreationTime(p.processId);
    if (time == kUnknownCreationTime) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    *created = AsFileTime(time);
    *exited = FILETIME{};
    *kernel = FILETIME{};
    *user = FILETIME{};
    return TRUE;
}

BOOL WINAPI ScriptedQueryImageNameW(HANDLE process, DWORD flags, LPWSTR name, PDWORD size)
{
    if (!ScriptedImageOf(process) && state.real.count(process))
        return QueryFullProcessImageNameW(process, flags, name, size);
    std::vector<char> narrow(3 * 32768);
    DWORD narrowSize = static_cast<DWORD>(narrow.size());
    // The narrow version settles the errors for a bad handle or an empty path, so both versions
    // fail alike.
    if (!ScriptedQueryImageName(process, flags, narrow.data(), &narrowSize))
        return FALSE;
    // A length of -1 converts the terminator as well, and the result counts it; hence the 1 taken
    // off below.
    int length = MultiByteToWideChar(CP_ACP, 0, narrow.data(), -1, name, static_cast<int>(*size));
    if (length == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    *size = static_cast<DWORD>(length - 1);
    return TRUE;
}

BOOL WINAPI ScriptedTerminateProcess(HANDLE process, UINT exitCode)
{
    // Noted before the attempt, so a request the system refuses is listed too.
    state.endRequests.push_back(GetProcessId(process));
    return TerminateProcess(process, exitCode);
}

void WINAPI ScriptedSleep(DWORD milliseconds)
{
    state.pauses.push_back(milliseconds);
    // The action runs before the real sleep, so what it changes is in place when the program goes
    // on.
    RunOnce(state.nextPause);
    Sleep(milliseconds);
}

DWORD WINAPI ScriptedWait(HANDLE handle, DWORD milliseconds)
{
    // Shares its action with ScriptedSleep: whichever is called first runs it. Waits are not added
    // to the pauses.
    RunOnce(state.nextPause);
    return WaitForSingleObject(handle, milliseconds);
}

BOOL WINAPI ScriptedCloseHandle(HANDLE handle)
{
    if (state.real.erase(handle) == 1)
        return CloseHandle(handle);
    if (state.open.erase(handle) == 1)
        return TRUE;
    // Reached by a handle that was not opened through these functions or is already closed.
    ++state.badCloses;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

} // namespace

ScriptedProcess Scripted(DWORD processId, DWORD parentId, std::string imageName, DWORD threads, DWORD usage)
{
    ScriptedProcess p;
    p.processId = processId;
    p.parentId = parentId;
    p.imageName = std::move(imageName);
    p.threads = threads;
    p.usage = usage;
    return p;
}

ScriptedProcess WithPath(DWORD processId, std::string imageName, std::string path, DWORD parentId)
{
    ScriptedProcess p = Scripted(processId, parentId, std::move(imageName));
    // Module snapshots answer from this path; the image-name queries read imagePath, which is not
    // set here.
    p.modulePath = std::move(path);
    return p;
}

ScriptedSnapshot ScriptedSnapshot::Of(std::vector<ScriptedProcess> records)
{
    ScriptedSnapshot snapshot;
    snapshot.records = std::move(records);
    return snapshot;
}

ScriptedSnapshot ScriptedSnapshot::FailsPartway(std::vector<ScriptedProcess> records, size_t delivered, DWORD error)
{
    ScriptedSnapshot snapshot = Of(std::move(records));
    snapshot.walkFailsAfter = delivered;
    snapshot.walkError = error;
    return snapshot;
}

ScriptedSnapshot ScriptedSnapshot::CannotTake()
{
    ScriptedSnapshot snapshot;
    snapshot.outcome = kCannotTake;
    return snapshot;
}

ScriptedSnapshot ScriptedSnapshot::FirstFails(DWORD error)
{
    ScriptedSnapshot snapshot;
    snapshot.outcome = kFirstFails;
    // The snapshot itself still succeeds, so the program gets a handle that it has to close.
    snapshot.firstError = error;
    return snapshot;
}

ScriptedSnapshot ScriptedSnapshot::Distinct(int count)
{
    ScriptedSnapshot snapshot;
    snapshot.records.reserve(count);
    for (int i = 0; i < count; ++i) {
        // For i = 2 this gives identifier 1008, "p2.exe" and a creation time two units after the
        // base, so no two records share any of the three.
        snapshot.records.push_back(Scripted(1000 + 4 * static_cast<DWORD>(i), 4, "p" + std::to_string(i) + ".exe"));
        snapshot.records.back().created = kScriptedCreationTime + static_cast<CreationTime>(i);
    }
    return snapshot;
}

ScriptedProcessServices::ScriptedProcessServices(ScriptedSnapshot snapshot)
{
    state = ScriptState();
    state.snapshot = std::move(snapshot);
    IndexScript();
    ProcessServices services;
    services.createToolhelp32Snapshot = ScriptedCreateSnapshot;
    services.process32First = ScriptedProcess32First;
    services.process32Next = ScriptedProcess32Next;
    services.module32First = ScriptedModule32First;
    services.openProcess = ScriptedOpenProcess;
    services.queryFullProcessImageName = ScriptedQueryImageName;
    services.queryFullProcessImageNameW = ScriptedQueryImageNameW;
    services.getProcessTimes = ScriptedProcessTimes;
    services.terminateProcess = ScriptedTerminateProcess;
    services.waitForSingleObject = ScriptedWait;
    services.closeHandle = ScriptedCloseHandle;
    services.sleep = ScriptedSleep;
    ProcessServiceCalls = services;
}

ScriptedProcessServices::~ScriptedProcessServices()
{
    ProcessServiceCalls = RealProcessServices();
}

void ScriptedProcessServices::Script(ScriptedSnapshot snapshot)
{
    state.snapshot = std::move(snapshot);
    IndexScript();
    // Dropping the frozen list makes the next snapshot copy the new records. Counters, open
    // handles and actions not yet run stay as they are.
    state.frozen.reset();
    state.alternates.clear();
}

void ScriptedProcessServices::Alternate(const ScriptedSnapshot &first, const ScriptedSnapshot &second)
{
    // Has to come first, because Script clears the alternates. It also makes the first script the
    // current one: the outcome, the walk failure and look-ups by identifier come from it, and the
    // second gives just its records.
    Script(first);
    state.alternates.push_back(std::make_shared<const std::vector<ScriptedProcess>>(first.records));
    state.alternates.push_back(std::make_shared<const std::vector<ScriptedProcess>>(second.records));
    state.nextAlternate = 0;
}

int ScriptedProcessServices::processSnapshotsTaken() const { return state.processSnapshots; }
int ScriptedProcessServices::moduleSnapshotsTaken() const { return state.moduleSnapshots; }
// Scripted and real handles together, so 0 means that whatever was opened has been closed.
int ScriptedProcessServices::handlesOpen() const { return static_cast<int>(state.open.size() + state.real.size()); }
const std::vector<DWORD> &ScriptedProcessServices::endRequests() const { return state.endRequests; }
const std::vector<DWORD> &ScriptedProcessServices::pauses() const { return state.pauses; }

int ScriptedProcessServices::creationTimesRead() const { return state.creationTimesRead; }

CreationTime RealCreationTime(DWORD processId)
{
    // Calls the system directly and not through the table, so it changes neither creationTimesRead
    // nor the handle count.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return kUnknownCreationTime;
    FILETIME created, exited, kernel, user;
    BOOL read = GetProcessTimes(process, &created, &exited, &kernel, &user);
    CloseHandle(process);
    if (!read)
        return kUnknownCreationTime;
    return (static_cast<CreationTime>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}
int ScriptedProcessServices::badCloses() const { return state.badCloses; }

// There is one slot: setting a new action replaces one that has not run yet.
void ScriptedProcessServices::OnNextPause(std::function<void()> action) { state.nextPause = std::move(action); }

void ScriptedProcessServices::OnNextSnapshot(std::function<void()> action) { state.nextSnapshot = std::move(action); }
