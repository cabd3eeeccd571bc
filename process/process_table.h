// The table of rows and what is known of each process: names, creation times,
// paths, tries. Calls the identity rules, the reads and the path cache; never
// a window.
#pragma once

#include "process/creation_time.h"
#include "process/path_cache.h"
#include "process/process_id_index.h"
#include "process/process_identity.h"

#include <windows.h>
#include <tlhelp32.h>

#include <list>
#include <string>
#include <utility>
#include <vector>

// The rows of the process list, in snapshot order, one per process identifier,
// with what the monitor keeps about them between refreshes. The list keeps the
// rows; the two indexes beside it make a lookup by position or by identifier
// cost the same for ten rows as for ten thousand.
class ProcessTableRecord {
public:
    using Rows = std::list<PROCESSENTRY32>;

    Rows::iterator begin() { return current_.rows.begin(); }
    Rows::iterator end() { return current_.rows.end(); }
    Rows::const_iterator begin() const { return current_.rows.begin(); }
    Rows::const_iterator end() const { return current_.rows.end(); }
    size_t size() const { return current_.rows.size(); }
    bool empty() const { return current_.rows.empty(); }
    PROCESSENTRY32 &front() { return current_.rows.front(); }

    // The row at a list position, or null past the end.
    PROCESSENTRY32 *RowAt(int position) { return current_.RowAt(position); }
    const PROCESSENTRY32 *RowAt(int position) const { return current_.RowAt(position); }
    // The row of an identifier, or null.
    PROCESSENTRY32 *RowOf(DWORD processId) { return RowAt(PositionOf(processId)); }
    int PositionOf(DWORD processId) const { return current_.positionById.Find(processId); }
    // The row at a position with its process's creation time, in the table now
    // or as it stood before the last rebuild; no row past the end.
    enum class Listing { kNow, kBeforeRebuild };
    ListedProcess ListedAt(int position, Listing listing = Listing::kNow) const;
    ListedProcess ListedOf(DWORD processId) const { return ListedAt(PositionOf(processId)); }
    // Where the process stands, -1 when it is no longer listed.
    int PositionOfProcess(const ProcessIdentity &process) const
    {
        int position = PositionOf(process.processId);
        return process.Names(ListedAt(position)) ? position : -1;
    }
    // The image name to show and compare at a position: whole even where the
    // record's array cut it. Null past the end.
    const char *NameAt(int position) const { return current_.NameAt(position); }

    // Starts a refresh: empties the table but keeps the last one beside it, so
    // what is known of a process carries over while it stays listed.
    void BeginRebuild();
    // Folds a record into the row of its identifier or appends it; an appended
    // row whose text differs from the old row at its position is marked changed.
    // A process not listed before has its creation time read, and, when the
    // array may have cut its name, its whole name from its image; one that
    // could not be read is asked again at every refresh while it is listed:
    // a process that has just started, or a busy system, may answer later,
    // and a newcomer may take the identifier meanwhile. Some never answer;
    // asking one costs a call that fails.
    // The record's image name is made a string first: the system's conversion
    // may fill the whole array.
    void Merge(PROCESSENTRY32 &record);
    // Ends a refresh whose walk listed every process.
    void EndRebuild();
    // Ends a refresh that got no rows, its snapshot or walk having failed: no
    // process is known to have gone, so the paths read for processes of a
    // known creation time stay, for when a walk lists them at that time again.
    void EndEmptyRebuild();
    // Ends a refresh whose walk failed partway: its rows are no list of the
    // system, so the last table comes back as it was.
    void AbandonRebuild();
    // Reads the creation time of the row's process again, known or not: a
    // newcomer with the same identifier, parent and name as the row's process
    // shows in no record; nor does a process of another program, which the
    // row never stands for. A time that cannot be read just now leaves the one
    // known, or, for a row the user has just highlighted, which stands for
    // whatever process is there now, leaves it unknown and asked again in the
    // next refreshes. A time read since the refresh (a row the user has just
    // highlighted, or one scrolled into view) may be a newcomer's of another
    // parent, which only a snapshot tells: End Process asks one before it
    // ends such a row's process. With kKeepKnownWhilePathHolds the known time
    // stays only while the identifier's path is still the one read for the
    // row's process; another path means that process has gone, and its time
    // is left unknown, asked again from the next refresh, its path read
    // afresh; with kKeepKnownShowingIdentifiersPath (a highlighted row, which
    // keeps its process) the time stays and the row shows the path the
    // identifier reads now, its record's. A row read since the refresh whose
    // known time reads another keeps it and shows no path until a refresh.
    // True when what the row shows may have changed.
    enum class Unreadable { kKeepKnown, kKeepKnownWhilePathHolds, kKeepKnownShowingIdentifiersPath, kForget };
    enum class ReadAt { kRefresh, kSinceRefresh };
    bool Reidentify(int position, Unreadable unreadable = Unreadable::kKeepKnown, ReadAt at = ReadAt::kRefresh);
    // Gives a row whose creation time could not be read the one known of its
    // process from before; the row is read again as a highlighted one is, and
    // its time asked again at each refresh until one reads it.
    void KeepKnownTime(int position, CreationTime created);
    // True when the known process of a row has gone, as a refresh would read
    // it: its time reads another now, or, where none reads, its identifier
    // another path than the one read for it. Reads only; keeps nothing.
    bool KnownProcessGoneNow(int position) const;

    // Positions whose shown text may differ from before the last rebuild.
    const std::vector<int> &changedRows() const { return changed_; }

    PathCache &paths() { return paths_; }
    const PathCache &paths() const { return paths_; }

    // Back to the empty table of start-up, with nothing remembered.
    void Reset();

private:
    struct Generation {
        Rows rows;
        std::vector<PROCESSENTRY32 *> byPosition;
        std::vector<CreationTime> created; // by position
        // By position: reads so far that left the row's process unidentified,
        // 0 once it is known.
        std::vector<unsigned char> failedReads;
        // By position: the time was read after the snapshot, for a row the
        // user highlighted or one that came into view; a refresh that lists
        // the row again confirms it.
        std::vector<bool> timeAfterRecord;
        // Whole image names of the rows whose record may hold a cut one, by
        // ascending position.
        std::vector<std::pair<int, std::string>> wholeNames;
        ProcessIdIndex positionById;

        PROCESSENTRY32 *RowAt(int position) const
        {
            if (position < 0 || static_cast<size_t>(position) >= byPosition.size())
                return nullptr;
            return byPosition[position];
        }
        const std::string *WholeNameAt(int position) const;
        const char *NameAt(int position) const;
        void SetWholeName(int position, std::string name);
        void Clear();
    };
    // Where the last table listed the record's process, -1 when it did not.
    int PreviousPosition(const PROCESSENTRY32 &record, int position) const;
    // True when the process was asked afresh rather than carried over.
    bool AppendIdentity(const PROCESSENTRY32 &record, int previous);
    void MarkChanged(int position);

    Generation current_;
    Generation previous_;
    Rows spare_; // nodes to reuse, so a rebuild allocates nothing
    std::vector<int> changed_;
    // Image paths read with the times of this walk's long names, kept once it
    // completes: one that fails partway leaves the last table's paths.
    std::vector<std::pair<ProcessIdentity, std::string>> imagePaths_;
    PathCache paths_;
};

extern ProcessTableRecord ProcessTable;
