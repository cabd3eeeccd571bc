// What the table knows of each process beyond its record: the creation times
// and whole names it reads, carries over and reads again. Calls the identity
// rules and the reads.
#include "process/process_table.h"

#include "process/process_identity.h"
#include "process/wide_text.h"

#include <algorithm>
#include <string>
#include <utility>

// What the last table knew of the record's process carries over; a process it
// did not list, or whose time it could not read yet, is asked.
bool ProcessTableRecord::AppendIdentity(const PROCESSENTRY32 &record, int previous)
{
    int position = static_cast<int>(current_.created.size());
    // Listed again with the same parent and name: a process of the time known
    // would show its own parent, so the time is the record's.
    current_.timeAfterRecord.push_back(false);
    unsigned failed = previous >= 0 ? previous_.failedReads[previous] : 0;
    if (previous >= 0 && failed == 0) {
        current_.created.push_back(previous_.created[previous]);
        current_.failedReads.push_back(static_cast<unsigned char>(failed));
        if (const std::string *whole = previous_.WholeNameAt(previous))
            current_.wholeNames.emplace_back(position, *whole);
        return false;
    }
    bool wantsName = RecordNameMayBeCut(record.szExeFile);
    std::string name, imagePath;
    CreationTime created = ReadCreationTime(record.th32ProcessID, wantsName ? &name : nullptr, &imagePath);
    bool identified = created != kUnknownCreationTime && (!wantsName || !name.empty());
    // The image's path, read with the time for a long name, is the process's:
    // kept for its row, whose time may not read when it comes into view, once
    // the walk completes.
    if (identified && wantsName && !imagePath.empty())
        imagePaths_.emplace_back(ProcessIdentity{record.th32ProcessID, record.th32ParentProcessID, name, created, false},
                                 std::move(imagePath));
    current_.created.push_back(created);
    current_.failedReads.push_back(static_cast<unsigned char>(identified ? 0 : std::min(failed + 1, 255u)));
    // A whole name read before stays while none can be read.
    const std::string *before = previous >= 0 ? previous_.WholeNameAt(previous) : nullptr;
    if (!name.empty())
        current_.wholeNames.emplace_back(position, std::move(name));
    else if (before)
        current_.wholeNames.emplace_back(position, *before);
    return true;
}

bool ProcessTableRecord::Reidentify(int position, Unreadable unreadable, ReadAt at)
{
    const PROCESSENTRY32 *row = current_.RowAt(position);
    if (!row)
        return false;
    bool wantsName = RecordNameMayBeCut(row->szExeFile);
    bool landing = unreadable == Unreadable::kForget;
    CreationTime known = current_.created[position];
    std::string name;
    CreationTime now = ReadCreationTime(row->th32ProcessID, wantsName ? &name : nullptr);
    // A time that cannot be read just now leaves the one known: were the
    // process gone and its identifier another's, End Process, which checks the
    // time under an open handle, would still end nothing.
    if (now == kUnknownCreationTime && known != kUnknownCreationTime && !landing) {
        bool checksPath = unreadable == Unreadable::kKeepKnownWhilePathHolds ||
                          unreadable == Unreadable::kKeepKnownShowingIdentifiersPath;
        if (!checksPath || !paths_.ReadsAnotherPath(ListedAt(position)))
            return false;
        // The highlight keeps its process, which has gone (End Process, which
        // checks the time, ends nothing), while the row's record is this
        // walk's: it shows the path the identifier reads now.
        if (unreadable == Unreadable::kKeepKnownShowingIdentifiersPath) {
            paths_.TakeIdentifiersPath(ListedAt(position));
            MarkChanged(position);
            return true;
        }
        // Read as the row came into view: its process has gone, and only a
        // refresh's record tells whose the identifier is now.
        if (at == ReadAt::kSinceRefresh) {
            paths_.MarkUnread(ListedAt(position));
            MarkChanged(position);
            return true;
        }
        // An executable does not change while it runs: the row's process has
        // gone, and what runs under the identifier now, which this walk's
        // record shows, is not known by its time yet; its path is read afresh.
        current_.created[position] = kUnknownCreationTime;
        current_.failedReads[position] = 1;
        current_.timeAfterRecord[position] = false;
        paths_.Forget(row->th32ProcessID);
        MarkChanged(position);
        return true;
    }
    // Another program under the identifier is no newcomer of the row's: the
    // row's process has gone, and the row shows nothing of the other. Where
    // that cannot be told, a row the user has just highlighted in place of a
    // process known stands for one not known yet; the refresh has the
    // snapshot's word for it. A row never identified is identified now.
    // A long name read whole must go on from the start the record holds; a
    // record that holds no name is told by the whole one read before, and
    // with none, a row the user has just highlighted in place of a process
    // known stands for one not known yet.
    // The image's name reads where the time may not: it tells another program
    // all the same, unless the time proves the process the row knows.
    bool sameByTime = now != kUnknownCreationTime && now == known;
    if (wantsName && !sameByTime) {
        const char *shown = row->szExeFile[0] ? row->szExeFile : current_.NameAt(position);
        if (shown[0] && !name.empty() && !ImageFileNameFits(WideFromActive(name.c_str()).c_str(), shown))
            return false;
        if (now != kUnknownCreationTime && !shown[0] && landing && known != kUnknownCreationTime)
            now = kUnknownCreationTime;
    }
    std::string imagePath;
    if (now != kUnknownCreationTime && now != known && !wantsName) {
        Program program = ProgramOf(row->th32ProcessID, now, current_.NameAt(position), &imagePath);
        if (program == Program::kOther)
            return false;
        if (program == Program::kCannotTell && landing && known != kUnknownCreationTime)
            now = kUnknownCreationTime;
    }
    if (now == known && (now != kUnknownCreationTime || !landing))
        return false;
    // A row that came into view since the refresh, whose known process's time
    // reads another now: that process has gone, and whether the newcomer is
    // the row's (of its parent) only a snapshot tells. Until a refresh has
    // one, the row stands for the process that went, and shows no path.
    if (at == ReadAt::kSinceRefresh && !landing && known != kUnknownCreationTime && now != kUnknownCreationTime) {
        paths_.MarkUnread(ListedAt(position));
        MarkChanged(position);
        return true;
    }
    // Gone meanwhile, or a newcomer, or known at last: either way not the
    // process listed before. What fails to read now is asked again as if new,
    // and a path read under the identifier while no time was known may be
    // another process's.
    current_.created[position] = now;
    current_.failedReads[position] = now == kUnknownCreationTime || (wantsName && name.empty()) ? 1 : 0;
    current_.timeAfterRecord[position] = landing || at == ReadAt::kSinceRefresh;
    if (now == kUnknownCreationTime)
        paths_.Forget(row->th32ProcessID);
    // The path read with the time to tell the program is the process's: kept,
    // as the time may not read when the row is next painted.
    else if (!imagePath.empty())
        paths_.KeepImagePath(ProcessIdentity::Of(ListedAt(position)), std::move(imagePath));
    // A whole name read before stays while none can be read: the record the
    // row shows is the same.
    if (wantsName && !name.empty())
        current_.SetWholeName(position, std::move(name));
    // Its path may differ: repainted with the rows that changed.
    MarkChanged(position);
    return true;
}

void ProcessTableRecord::KeepKnownTime(int position, CreationTime created)
{
    if (!current_.RowAt(position) || current_.created[position] != kUnknownCreationTime)
        return;
    // Not read for this record: the count of failed reads stays, so the next
    // refresh asks again, as it would with no highlight; a process gone, its
    // identifier a newcomer's, is not the row's for good once it leaves.
    current_.created[position] = created;
    current_.timeAfterRecord[position] = false;
    MarkChanged(position);
}

bool ProcessTableRecord::KnownProcessGoneNow(int position) const
{
    const PROCESSENTRY32 *row = current_.RowAt(position);
    if (!row || current_.created[position] == kUnknownCreationTime)
        return false;
    CreationTime now = ReadCreationTime(row->th32ProcessID);
    if (now != kUnknownCreationTime)
        return now != current_.created[position];
    return paths_.ReadsAnotherPath(ListedAt(position));
}
