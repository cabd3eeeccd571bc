// The table's rows and their rebuild from a walk (see process_table.h); what
// it reads of each process is in process_table_reads.cpp.
#include "process/process_table.h"

#include "process/whole_characters.h"

#include <algorithm>
#include <cstring>
#include <utility>

// Rebuilds the process rows from a walk, one record at a time, with the last table kept beside
// them for comparison. A refresh runs BeginRebuild, then Merge for each record, then one of
// EndRebuild, EndEmptyRebuild or AbandonRebuild. Merge finds the record in the last table to
// settle what carries over, and notes in changed_ the positions whose text may differ. Rows sit in
// list nodes that are spliced, not copied, between the tables and spare_, so the pointers in
// byPosition stay good as the list grows.
ProcessTableRecord ProcessTable;

void ProcessTableRecord::Generation::Clear()
{
    rows.clear();
    byPosition.clear();
    created.clear();
    failedReads.clear();
    timeAfterRecord.clear();
    wholeNames.clear();
    positionById.Clear();
}

const std::string *ProcessTableRecord::Generation::WholeNameAt(int position) const
{
    if (wholeNames.empty())
        return nullptr;
    auto at = std::lower_bound(wholeNames.begin(), wholeNames.end(), position,
                               [](const std::pair<int, std::string> &entry, int p) { return entry.first < p; });
    return at != wholeNames.end() && at->first == position ? &at->second : nullptr;
}

const char *ProcessTableRecord::Generation::NameAt(int position) const
{
    const PROCESSENTRY32 *row = RowAt(position);
    if (!row)
        return nullptr;
    const std::string *whole = WholeNameAt(position);
    return whole ? whole->c_str() : row->szExeFile;
}

// An empty name removes the entry, so NameAt falls back to the record's own array.
void ProcessTableRecord::Generation::SetWholeName(int position, std::string name)
{
    auto at = std::lower_bound(wholeNames.begin(), wholeNames.end(), position,
                               [](const std::pair<int, std::string> &entry, int p) { return entry.first < p; });
    bool present = at != wholeNames.end() && at->first == position;
    if (name.empty()) {
        if (present)
            wholeNames.erase(at);
    } else if (present) {
        at->second = std::move(name);
    } else {
        // Inserting at the lower bound keeps the positions ascending, which both binary searches
        // rely on.
        wholeNames.emplace(at, position, std::move(name));
    }
}

ListedProcess ProcessTableRecord::ListedAt(int position, Listing listing) const
{
    const Generation &rows = listing == Listing::kNow ? current_ : previous_;
    ListedProcess listed;
    listed.row = rows.RowAt(position);
    // RowAt has checked the range, so the vectors are indexed only for a position that exists.
    if (listed.row) {
        listed.created = rows.created[position];
        listed.timeAfterRecord = rows.timeAfterRecord[position];
        listed.name = rows.NameAt(position);
    }
    return listed;
}

void ProcessTableRecord::BeginRebuild()
{
    spare_.splice(spare_.end(), previous_.rows);
    std::swap(current_, previous_);
    current_.byPosition.clear();
    current_.created.clear();
    current_.failedReads.clear();
    current_.timeAfterRecord.clear();
    current_.wholeNames.clear();
    current_.positionById.Clear();
    changed_.clear();
    imagePaths_.clear();
    paths_.BeginEpoch();
}

int ProcessTableRecord::PreviousPosition(const PROCESSENTRY32 &record, int position) const
{
    // Most cheaply found where it stood. If the row at 3 has gone, the old row 4 arrives at 3,
    // fails here and is found by identifier at 4.
    const PROCESSENTRY32 *before = previous_.RowAt(position);
    if (before && ShowsTheSame(*before, record))
        return position;
    int moved = previous_.positionById.Find(record.th32ProcessID);
    if (moved >= 0 && ShowsTheSame(*previous_.byPosition[moved], record))
        return moved;
    return -1;
}

void ProcessTableRecord::Merge(PROCESSENTRY32 &record)
{
    // Must come before the comparisons below, which read the name up to its terminator.
    TerminateWithinArray(record.szExeFile);
    // A snapshot can list one identifier twice; the row keeps the first
    // record's place and takes the later counters.
    int found = current_.positionById.Find(record.th32ProcessID);
    if (found >= 0) {
        PROCESSENTRY32 &row = *current_.byPosition[found];
        row.cntThreads = record.cntThreads;
        row.cntUsage = record.cntUsage;
        return;
    }

    int position = static_cast<int>(current_.rows.size());
    int previous = PreviousPosition(record, position);
    // Also true for a process not found before, whose previous position is -1; so when it is
    // false, previous is a valid index.
    bool moved = previous != position;
    if (moved)
        changed_.push_back(position);
    bool askedAfresh = AppendIdentity(record, previous);
    if (spare_.empty()) {
        current_.rows.push_back(record);
    } else {
        current_.rows.splice(current_.rows.end(), spare_, spare_.begin());
        current_.rows.back() = record;
    }
    current_.byPosition.push_back(&current_.rows.back());
    current_.positionById.Insert(record.th32ProcessID, position);
    // A creation time or a whole name read at last may change what the row
    // shows: the path is read for the process the time names. What carried
    // over is as it was.
    if (!moved && askedAfresh &&
        (current_.created[position] != previous_.created[previous] ||
         std::strcmp(current_.NameAt(position), previous_.NameAt(previous)) != 0))
        changed_.push_back(position);
}

void ProcessTableRecord::EndRebuild()
{
    spare_.clear();
    for (std::pair<ProcessIdentity, std::string> &image : imagePaths_)
        paths_.KeepImagePath(image.first, std::move(image.second));
    imagePaths_.clear();
    paths_.ForgetUnlisted([this](DWORD processId) { return ListedOf(processId); });
}

void ProcessTableRecord::EndEmptyRebuild()
{
    spare_.clear();
    imagePaths_.clear();
    paths_.ForgetUnidentified();
}

void ProcessTableRecord::AbandonRebuild()
{
    // The rows merged so far go back to be reused, as the last table's would.
    std::swap(current_, previous_);
    spare_.clear();
    changed_.clear();
    imagePaths_.clear();
}

void ProcessTableRecord::MarkChanged(int position)
{
    // Kept in order, each row once.
    auto at = std::lower_bound(changed_.begin(), changed_.end(), position);
    // With 2 and 5 held, marking 4 gives 2, 4, 5; marking 5 again adds nothing.
    if (at == changed_.end() || *at != position)
        changed_.insert(at, position);
}

void ProcessTableRecord::Reset()
{
    current_.Clear();
    previous_.Clear();
    spare_.clear();
    changed_.clear();
    paths_.Clear();
}
