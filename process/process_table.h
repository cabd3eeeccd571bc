#pragma once

#include "process/path_cache.h"
#include "process/process_id_index.h"
#include "process/selection_memo.h"

#include <windows.h>
#include <tlhelp32.h>

#include <list>
#include <vector>

// The rows of the process list, in snapshot order, one per process identifier,
// with what the monitor keeps about them between refreshes. The list keeps the
// rows; the two indexes beside it make a lookup by position or by identifier
// cost the same for ten rows as for ten thousand.
class ProcessTableRecord {
public:
    using Rows = std::list<PROCESSENTRY32>;

    Rows::iterator begin() { return rows_.begin(); }
    Rows::iterator end() { return rows_.end(); }
    Rows::const_iterator begin() const { return rows_.begin(); }
    Rows::const_iterator end() const { return rows_.end(); }
    size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    PROCESSENTRY32 &front() { return rows_.front(); }

    // The row at a list position, or null past the end.
    PROCESSENTRY32 *RowAt(int position);
    const PROCESSENTRY32 *RowAt(int position) const;
    // The row of an identifier, or null.
    PROCESSENTRY32 *RowOf(DWORD processId);
    int PositionOf(DWORD processId) const;

    // Starts a refresh: empties the table but keeps the old rows' storage, in
    // their old order, for the next snapshot to fill.
    void BeginRebuild();
    // Folds a record into the row of its identifier or appends it; an appended
    // row whose text differs from the old row at its position is marked changed.
    // The record's image name is made a string first: the system's conversion
    // may fill the whole array.
    void Merge(PROCESSENTRY32 &record);
    // Ends a refresh, whether or not its walk got any rows.
    void EndRebuild();

    // Positions whose shown text may differ from before the last rebuild.
    const std::vector<int> &changedRows() const { return changed_; }

    PathCache &paths() { return paths_; }
    const PathCache &paths() const { return paths_; }

    // System time taken just before the snapshot that listed the rows.
    FILETIME snapshotTime = {};
    // The walk's failure box runs a modal loop in which the timer keeps firing.
    bool walkFailureShown = false;
    // The selection of the last table that had rows, kept while refreshes get
    // none, until one can place it again.
    SelectionMemo carriedSelection;

    // Back to the empty table of start-up, with nothing remembered.
    void Reset();

private:
    Rows rows_;
    Rows spare_;
    std::vector<PROCESSENTRY32 *> byPosition_;
    ProcessIdIndex positionById_;
    std::vector<int> changed_;
    PathCache paths_;
};

extern ProcessTableRecord ProcessTable;
