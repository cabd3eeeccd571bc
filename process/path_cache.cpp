#include "process/path_cache.h"

#include "process/process_path.h"

#include <cstring>

namespace {

// A path is the row's process's only if its file is the row's image: once an
// identifier passes to another program, the process under it has its own. A
// name the record's array may have cut need only start the file's.
bool NamesImage(const std::string &path, const char *name)
{
    size_t length = name ? std::strlen(name) : 0;
    if (length == 0)
        return true;
    size_t slash = path.find_last_of("\\/");
    const char *file = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    size_t fileLength = std::strlen(file);
    bool mayBeCut = length >= MAX_PATH - 4;
    if (fileLength < length || (!mayBeCut && fileLength != length))
        return false;
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, file, static_cast<int>(length), name,
                          static_cast<int>(length)) == CSTR_EQUAL;
}

} // namespace

const PathCache::Entry *PathCache::EntryOf(const ListedProcess &listed) const
{
    auto it = entries_.find(listed.row->th32ProcessID);
    if (it == entries_.end() || !it->second.process.Names(listed))
        return nullptr;
    return &it->second;
}

const char *PathCache::PathOf(const ListedProcess &listed)
{
    const PROCESSENTRY32 &row = *listed.row;
    const Entry *known = EntryOf(listed);
    if (known && (known->found || known->triedInEpoch == epoch_ || !Retries(*known)))
        return known->found ? known->path.c_str() : nullptr;

    std::string path;
    bool found = ReadProcessPath(row.th32ProcessID, listed.created, path) && NamesImage(path, listed.name);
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
    ++stored.tries;
    stored.triedInEpoch = epoch_;
    if (Retries(stored))
        ++unread_;
    return found ? stored.path.c_str() : nullptr;
}

bool PathCache::IsUnread(const ListedProcess &listed) const
{
    const Entry *known = EntryOf(listed);
    return known && Retries(*known) && known->triedInEpoch != epoch_;
}

void PathCache::Clear()
{
    entries_.clear();
    unread_ = 0;
}
