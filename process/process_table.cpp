#include "process/process_table.h"

#include "process/image_name.h"
#include "process/process_path.h"
#include "process/wide_text.h"
#include "process/whole_characters.h"

#include <algorithm>
#include <cstring>
#include <utility>

ProcessTableRecord ProcessTable;

void ProcessTableRecord::Listing::Clear()
{
    rows.clear();
    byPosition.clear();
    created.clear();
    failedReads.clear();
    wholeNames.clear();
    positionById.Clear();
}

const std::string *ProcessTableRecord::Listing::WholeNameAt(int position) const
{
    if (wholeNames.empty())
        return nullptr;
    auto at = std::lower_bound(wholeNames.begin(), wholeNames.end(), position,
                               [](const std::pair<int, std::string> &entry, int p) { return entry.first < p; });
    return at != wholeNames.end() && at->first == position ? &at->second : nullptr;
}

const char *ProcessTableRecord::Listing::NameAt(int position) const
{
    const PROCESSENTRY32 *row = RowAt(position);
    if (!row)
        return nullptr;
    const std::string *whole = WholeNameAt(position);
    return whole ? whole->c_str() : row->szExeFile;
}

void ProcessTableRecord::Listing::SetWholeName(int position, std::string name)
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
        wholeNames.emplace(at, position, std::move(name));
    }
}

ListedProcess ProcessTableRecord::ListedAt(int position) const
{
    ListedProcess listed;
    listed.row = current_.RowAt(position);
    if (listed.row) {
        listed.created = current_.created[position];
        listed.name = current_.NameAt(position);
    }
    return listed;
}

ListedProcess ProcessTableRecord::ListedBefore(int position) const
{
    ListedProcess listed;
    listed.row = previous_.RowAt(position);
    if (listed.row) {
        listed.created = previous_.created[position];
        listed.name = previous_.NameAt(position);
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
    current_.wholeNames.clear();
    current_.positionById.Clear();
    changed_.clear();
    paths_.BeginEpoch();
}

namespace {
bool ShowsTheSame(const PROCESSENTRY32 &a, const PROCESSENTRY32 &b)
{
    return a.th32ProcessID == b.th32ProcessID && a.th32ParentProcessID == b.th32ParentProcessID &&
           std::strcmp(a.szExeFile, b.szExeFile) == 0;
}

bool NameMayBeCut(const PROCESSENTRY32 &record)
{
    return RecordNameMayBeCut(record.szExeFile);
}

// Whether the process created at that time under the identifier is of a
// program other than the named one, by its image's name or else by the path
// its row would show; one with neither may be either.
enum class Program { kSame, kOther, kCannotTell };
Program ProgramOf(DWORD processId, CreationTime created, const char *name)
{
    std::string image;
    if (ReadCreationTime(processId, &image) == created && !image.empty())
        return SameFileName(image.c_str(), name) ? Program::kSame : Program::kOther;
    std::string path;
    if (!ReadProcessPath(processId, created, path))
        return Program::kCannotTell;
    return PathNamesFile(path, name) ? Program::kSame : Program::kOther;
}
}

int ProcessTableRecord::PreviousPosition(const PROCESSENTRY32 &record, int position) const
{
    const PROCESSENTRY32 *before = previous_.RowAt(position);
    if (before && ShowsTheSame(*before, record))
        return position;
    int moved = previous_.positionById.Find(record.th32ProcessID);
    if (moved >= 0 && ShowsTheSame(*previous_.byPosition[moved], record))
        return moved;
    return -1;
}

// What the last table knew of the record's process carries over; a process it
// did not list, or whose time it could not read yet, is asked.
void ProcessTableRecord::AppendIdentity(const PROCESSENTRY32 &record, int previous)
{
    int position = static_cast<int>(current_.created.size());
    unsigned failed = previous >= 0 ? previous_.failedReads[previous] : 0;
    if (previous >= 0 && (failed == 0 || failed >= kIdentityTries)) {
        current_.created.push_back(previous_.created[previous]);
        current_.failedReads.push_back(static_cast<unsigned char>(failed));
        if (const std::string *whole = previous_.WholeNameAt(previous))
            current_.wholeNames.emplace_back(position, *whole);
        return;
    }
    bool wantsName = NameMayBeCut(record);
    std::string name;
    CreationTime created = ReadCreationTime(record.th32ProcessID, wantsName ? &name : nullptr);
    bool identified = created != kUnknownCreationTime && (!wantsName || !name.empty());
    current_.created.push_back(created);
    current_.failedReads.push_back(static_cast<unsigned char>(identified ? 0 : failed + 1));
    // A whole name read before stays while none can be read.
    const std::string *before = previous >= 0 ? previous_.WholeNameAt(previous) : nullptr;
    if (!name.empty())
        current_.wholeNames.emplace_back(position, std::move(name));
    else if (before)
        current_.wholeNames.emplace_back(position, *before);
}

void ProcessTableRecord::Merge(PROCESSENTRY32 &record)
{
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
    bool moved = previous != position;
    if (moved)
        changed_.push_back(position);
    AppendIdentity(record, previous);
    if (spare_.empty()) {
        current_.rows.push_back(record);
    } else {
        current_.rows.splice(current_.rows.end(), spare_, spare_.begin());
        current_.rows.back() = record;
    }
    current_.byPosition.push_back(&current_.rows.back());
    current_.positionById.Insert(record.th32ProcessID, position);
    // A creation time or a whole name read at last may change what the row
    // shows: the path is read for the process the time names.
    if (!moved && (current_.created[position] != previous_.created[previous] ||
                   std::strcmp(current_.NameAt(position), previous_.NameAt(previous)) != 0))
        changed_.push_back(position);
}

void ProcessTableRecord::EndRebuild()
{
    spare_.clear();
    paths_.ForgetUnlisted([this](DWORD processId) { return ListedOf(processId); });
}

void ProcessTableRecord::AbandonRebuild()
{
    // The rows merged so far go back to be reused, as the last table's would.
    std::swap(current_, previous_);
    spare_.clear();
    changed_.clear();
}

bool ProcessTableRecord::Reidentify(int position, Unreadable unreadable)
{
    const PROCESSENTRY32 *row = current_.RowAt(position);
    if (!row)
        return false;
    bool wantsName = NameMayBeCut(*row);
    bool landing = unreadable == Unreadable::kForget;
    CreationTime known = current_.created[position];
    std::string name;
    CreationTime now = ReadCreationTime(row->th32ProcessID, wantsName ? &name : nullptr);
    // A time that cannot be read just now leaves the one known: were the
    // process gone and its identifier another's, End Process, which checks the
    // time under an open handle, would still end nothing.
    if (now == kUnknownCreationTime && known != kUnknownCreationTime && !landing)
        return false;
    // Another program under the identifier is no newcomer of the row's: the
    // row's process has gone, and the row shows nothing of the other. Where
    // that cannot be told, a row the user has just highlighted in place of a
    // process known stands for one not known yet; the refresh has the
    // snapshot's word for it. A row never identified is identified now.
    // A long name read whole must go on from the start the record holds.
    if (now != kUnknownCreationTime && now != known && wantsName && !name.empty() && row->szExeFile[0] &&
        !ImageFileNameFits(WideFromActive(name.c_str()).c_str(), row->szExeFile))
        return false;
    if (now != kUnknownCreationTime && now != known && !wantsName) {
        Program program = ProgramOf(row->th32ProcessID, now, current_.NameAt(position));
        if (program == Program::kOther)
            return false;
        if (program == Program::kCannotTell && landing && known != kUnknownCreationTime)
            now = kUnknownCreationTime;
    }
    if (now == known && (now != kUnknownCreationTime || !landing))
        return false;
    // Gone meanwhile, or a newcomer, or known at last: either way not the
    // process listed before. What fails to read now is asked again as if new,
    // and a path read under the identifier while no time was known may be
    // another process's.
    current_.created[position] = now;
    current_.failedReads[position] = now == kUnknownCreationTime || (wantsName && name.empty()) ? 1 : 0;
    if (now == kUnknownCreationTime)
        paths_.Forget(row->th32ProcessID);
    // A whole name read before stays while none can be read: the record the
    // row shows is the same.
    if (wantsName && !name.empty())
        current_.SetWholeName(position, std::move(name));
    // Its path may differ: repainted with the rows that changed.
    MarkChanged(position);
    return true;
}

void ProcessTableRecord::MarkChanged(int position)
{
    // Kept in order, each row once.
    auto at = std::lower_bound(changed_.begin(), changed_.end(), position);
    if (at == changed_.end() || *at != position)
        changed_.insert(at, position);
}

void ProcessTableRecord::KeepKnownTime(int position, CreationTime created)
{
    if (!current_.RowAt(position) || current_.created[position] != kUnknownCreationTime)
        return;
    current_.created[position] = created;
    current_.failedReads[position] = 0;
    MarkChanged(position);
}

void ProcessTableRecord::Reset()
{
    current_.Clear();
    previous_.Clear();
    spare_.clear();
    changed_.clear();
    paths_.Clear();
    walkFailureShown = false;
    carriedSelection = SelectionMemo();
    selectionPlacements = 0;
    publishing = false;
    listInput = ListInput();
    drawnBeforeMove = DrawnRows();
    rowsKnownSelected.clear();
}
