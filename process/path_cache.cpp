// The path cache (see path_cache.h). Calls the path read and the identity rules.
#include "process/path_cache.h"

#include "process/image_name.h"
#include "process/process_path.h"
#include "process/wide_text.h"

const PathCache::Entry *PathCache::EntryOf(const ListedProcess &listed) const
{
    auto it = entries_.find(listed.row->th32ProcessID);
    if (it == entries_.end() || !it->second.process.Names(listed))
        return nullptr;
    return &it->second;
}

const char *PathCache::PathOf(const ListedProcess &listed)
{
    if (const Entry *known = EntryOf(listed))
        return known->found ? known->path.c_str() : nullptr;
    return Read(listed);
}

bool PathCache::Retry(const ListedProcess &listed)
{
    return listed.row && IsUnread(listed) && Read(listed) != nullptr;
}

const char *PathCache::Read(const ListedProcess &listed)
{
    const PROCESSENTRY32 &row = *listed.row;
    bool known = EntryOf(listed) != nullptr;
    std::string path;
    bool found = ReadProcessPath(row.th32ProcessID, listed.created, path);
    // Read since the record with no creation time to tell them apart, the
    // identifier may have passed to another program meanwhile: a path to another
    // file is not the row's. (The system's own processes, such as System, have
    // names of their own; those the record shows keep the path read for them.)
    if (found && listed.created == kUnknownCreationTime && listed.timeAfterRecord && listed.name &&
        !ImageFileNameFits(FileNameOf(WideFromActive(path.c_str()).c_str()), listed.name))
        found = false;
    auto inserted = entries_.emplace(row.th32ProcessID, Entry{});
    Entry &stored = inserted.first->second;
    if (!inserted.second && Retries(stored))
        --unread_;
    // What another process under this identifier left starts afresh.
    if (!known)
        stored = Entry{};
    stored.process = ProcessIdentity::Of(listed);
    stored.path = found ? path : "";
    stored.found = found;
    stored.triedInEpoch = epoch_;
    if (Retries(stored))
        ++unread_;
    return found ? stored.path.c_str() : nullptr;
}

bool PathCache::ReadsAnotherPath(const ListedProcess &listed) const
{
    const Entry *known = listed.row ? EntryOf(listed) : nullptr;
    if (!known || !known->found)
        return false;
    std::string now;
    if (!ReadProcessPath(listed.row->th32ProcessID, kUnknownCreationTime, now))
        return false;
    // A path of the module list's whole array may have been cut, by either read.
    size_t cut = MAX_PATH - 1;
    if (now.size() >= cut && known->path.size() >= cut && now.compare(0, cut, known->path, 0, cut) == 0)
        return false;
    return now != known->path;
}

void PathCache::MarkUnread(const ListedProcess &listed)
{
    Forget(listed.row->th32ProcessID);
    entries_[listed.row->th32ProcessID] = Entry{ProcessIdentity::Of(listed), "", false, epoch_};
    ++unread_;
}

bool PathCache::IsUnread(const ListedProcess &listed) const
{
    const Entry *known = EntryOf(listed);
    return known && Retries(*known) && known->triedInEpoch != epoch_;
}

void PathCache::Forget(DWORD processId)
{
    auto it = entries_.find(processId);
    if (it == entries_.end())
        return;
    if (Retries(it->second))
        --unread_;
    entries_.erase(it);
}

void PathCache::ForgetUnidentified()
{
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.process.created != kUnknownCreationTime) {
            ++it;
            continue;
        }
        if (Retries(it->second))
            --unread_;
        it = entries_.erase(it);
    }
}

void PathCache::Clear()
{
    entries_.clear();
    unread_ = 0;
}
