#include "process/path_cache.h"

#include "process/process_path.h"

bool PathCache::Describes(const Entry &entry, const PROCESSENTRY32 &row)
{
    return entry.imageName == row.szExeFile;
}

const PathCache::Entry *PathCache::EntryOf(const PROCESSENTRY32 &row) const
{
    auto it = entries_.find(row.th32ProcessID);
    if (it == entries_.end() || !Describes(it->second, row))
        return nullptr;
    return &it->second;
}

const char *PathCache::PathOf(const PROCESSENTRY32 &row)
{
    const Entry *known = EntryOf(row);
    if (known && (known->found || known->triedInEpoch == epoch_))
        return known->found ? known->path.c_str() : nullptr;

    char path[MAX_PATH];
    bool found = ReadProcessPath(row.th32ProcessID, path);
    auto inserted = entries_.emplace(row.th32ProcessID, Entry{});
    Entry &stored = inserted.first->second;
    if (!inserted.second && !stored.found)
        --unread_;
    if (!found)
        ++unread_;
    stored.imageName = row.szExeFile;
    stored.path = found ? path : "";
    stored.found = found;
    stored.triedInEpoch = epoch_;
    return found ? stored.path.c_str() : nullptr;
}

bool PathCache::IsUnread(const PROCESSENTRY32 &row) const
{
    const Entry *known = EntryOf(row);
    return known && !known->found && known->triedInEpoch != epoch_;
}

void PathCache::Clear()
{
    entries_.clear();
    unread_ = 0;
}
