#pragma once

#include "process/creation_time.h"
#include "process/process_services.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// An identifier above any the system hands out, so a scripted row never
// names a real process; identifiers from it on, four apart, are free too.
const DWORD kNoSuchProcess = 0x7FFFFF00;

// One process as a scripted snapshot lists it. An empty path means that the
// process's module list (or its image name) cannot be read. A name or module
// path of 260 bytes or more fills its array with no terminator, as the
// system's conversion may. A creation time of 0 is read from the real process
// of that identifier, so a scripted row can stand for a real child.
struct ScriptedProcess {
    DWORD processId;
    DWORD parentId;
    std::string imageName;
    DWORD threads = 1;
    DWORD usage = 0;
    std::string modulePath;
    std::string imagePath;
    CreationTime created = kUnknownCreationTime;
    // False: the walk leaves the record's name as the caller had it, as a
    // conversion that does not fit may.
    bool nameWritten = true;
};

ScriptedProcess Scripted(DWORD processId, DWORD parentId, std::string imageName, DWORD threads = 1,
                         DWORD usage = 0);

// A process whose module list gives the path.
ScriptedProcess WithPath(DWORD processId, std::string imageName, std::string path, DWORD parentId = 4);

// What the next process snapshots give.
struct ScriptedSnapshot {
    enum Outcome { kRecords, kCannotTake, kFirstFails };
    Outcome outcome = kRecords;
    std::vector<ScriptedProcess> records;
    DWORD firstError = 0;
    // Process32Next fails with walkError once this many records were given.
    size_t walkFailsAfter = SIZE_MAX;
    DWORD walkError = 0;

    static ScriptedSnapshot Of(std::vector<ScriptedProcess> records);
    // The walk gives the first `delivered` records, then fails with the error.
    static ScriptedSnapshot FailsPartway(std::vector<ScriptedProcess> records, size_t delivered, DWORD error);
    static ScriptedSnapshot CannotTake();
    static ScriptedSnapshot FirstFails(DWORD error);
    // count processes with identifiers 1000, 1004, ... named p<n>.exe.
    static ScriptedSnapshot Distinct(int count);
};

// Swaps scripted process services in for its lifetime (termination and
// waiting stay real, but recorded); the real ones come back afterwards. Tracks
// the handles it hands out, so tests can see each closed.
class ScriptedProcessServices {
public:
    explicit ScriptedProcessServices(ScriptedSnapshot snapshot = ScriptedSnapshot());
    ~ScriptedProcessServices();

    void Script(ScriptedSnapshot snapshot);
    // Process snapshots list these two in turn, each built once (for benchmarks:
    // no copying while a refresh is timed). Module lists come from the first.
    void Alternate(const ScriptedSnapshot &first, const ScriptedSnapshot &second);
    int processSnapshotsTaken() const;
    int moduleSnapshotsTaken() const;
    int handlesOpen() const;
    int badCloses() const;
    // Identifiers of the processes that End Process asked to terminate.
    const std::vector<DWORD> &endRequests() const;
    // The pauses asked for with Sleep, in milliseconds.
    const std::vector<DWORD> &pauses() const;
    // Creation times asked of the system, real or scripted.
    int creationTimesRead() const;
    // Runs once, at the start of the next pause: a Sleep, or the wait for an
    // ended process.
    void OnNextPause(std::function<void()> action);
    // Runs once, as the next process snapshot is taken.
    void OnNextSnapshot(std::function<void()> action);
};

// The real creation time of a real process, 0 when it cannot be read.
CreationTime RealCreationTime(DWORD processId);
