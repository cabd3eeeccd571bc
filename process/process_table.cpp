#include "process/process_table.h"

#include "process/whole_characters.h"

#include <cstring>

ProcessTableRecord ProcessTable;

PROCESSENTRY32 *ProcessTableRecord::RowAt(int position)
{
    if (position < 0 || static_cast<size_t>(position) >= byPosition_.size())
        return nullptr;
    return byPosition_[position];
}

const PROCESSENTRY32 *ProcessTableRecord::RowAt(int position) const
{
    return const_cast<ProcessTableRecord *>(this)->RowAt(position);
}

PROCESSENTRY32 *ProcessTableRecord::RowOf(DWORD processId)
{
    return RowAt(PositionOf(processId));
}

int ProcessTableRecord::PositionOf(DWORD processId) const
{
    return positionById_.Find(processId);
}

void ProcessTableRecord::BeginRebuild()
{
    spare_.splice(spare_.begin(), rows_);
    byPosition_.clear();
    positionById_.Clear();
    changed_.clear();
    paths_.BeginEpoch();
}

namespace {
bool ShowsTheSame(const PROCESSENTRY32 &a, const PROCESSENTRY32 &b)
{
    return a.th32ProcessID == b.th32ProcessID && a.th32ParentProcessID == b.th32ParentProcessID &&
           std::strcmp(a.szExeFile, b.szExeFile) == 0;
}
}

void ProcessTableRecord::Merge(PROCESSENTRY32 &record)
{
    TerminateWithinArray(record.szExeFile);
    // A snapshot can list one identifier twice; the row keeps the first
    // record's place and takes the later counters.
    int found = positionById_.Find(record.th32ProcessID);
    if (found >= 0) {
        PROCESSENTRY32 &row = *byPosition_[found];
        row.cntThreads = record.cntThreads;
        row.cntUsage = record.cntUsage;
        return;
    }

    int position = static_cast<int>(rows_.size());
    if (spare_.empty()) {
        rows_.push_back(record);
        changed_.push_back(position);
    } else {
        // The spare node at the front held the old row at this very position.
        rows_.splice(rows_.end(), spare_, spare_.begin());
        if (!ShowsTheSame(rows_.back(), record))
            changed_.push_back(position);
        rows_.back() = record;
    }
    byPosition_.push_back(&rows_.back());
    positionById_.Insert(record.th32ProcessID, position);
}

void ProcessTableRecord::EndRebuild()
{
    spare_.clear();
    paths_.ForgetUnlisted([this](DWORD processId) { return RowOf(processId); });
}

void ProcessTableRecord::Reset()
{
    rows_.clear();
    spare_.clear();
    byPosition_.clear();
    positionById_.Clear();
    changed_.clear();
    paths_.Clear();
    snapshotTime = FILETIME{};
    walkFailureShown = false;
    carriedSelection = SelectionMemo();
}
