#include "process/path_cache.h"

#include "process/process_path.h"
#include "process/process_table.h"

#include <string>
#include <unordered_map>

namespace {

struct CachedPath {
    std::string imageName;
    std::string path;
    bool found;
    unsigned triedInRefresh;
};

std::unordered_map<DWORD, CachedPath> cachedPaths;
unsigned refreshNumber = 0;
size_t unreadPaths = 0; // entries whose last try failed

CachedPath *CachedEntryOf(const PROCESSENTRY32 &row)
{
    auto it = cachedPaths.find(row.th32ProcessID);
    if (it == cachedPaths.end() || it->second.imageName != row.szExeFile)
        return nullptr;
    return &it->second;
}

} // namespace

const char *CachedProcessPath(const PROCESSENTRY32 &row)
{
    CachedPath *entry = CachedEntryOf(row);
    if (entry && (entry->found || entry->triedInRefresh == refreshNumber))
        return entry->found ? entry->path.c_str() : nullptr;

    char path[MAX_PATH];
    bool found = ReadProcessPath(row.th32ProcessID, path);
    auto inserted = cachedPaths.emplace(row.th32ProcessID, CachedPath{});
    CachedPath &stored = inserted.first->second;
    if (!inserted.second && !stored.found)
        --unreadPaths;
    if (!found)
        ++unreadPaths;
    stored.imageName = row.szExeFile;
    stored.path = found ? path : "";
    stored.found = found;
    stored.triedInRefresh = refreshNumber;
    return found ? stored.path.c_str() : nullptr;
}

bool IsProcessPathUnread(const PROCESSENTRY32 &row)
{
    const CachedPath *entry = CachedEntryOf(row);
    return entry && !entry->found && entry->triedInRefresh != refreshNumber;
}

void ForgetPathsOfGoneProcesses()
{
    ++refreshNumber;
    for (auto it = cachedPaths.begin(); it != cachedPaths.end();) {
        const PROCESSENTRY32 *row = ProcessTable.RowOf(it->first);
        if (!row || it->second.imageName != row->szExeFile) {
            if (!it->second.found)
                --unreadPaths;
            it = cachedPaths.erase(it);
        } else {
            ++it;
        }
    }
}

bool AnyProcessPathUnread()
{
    return unreadPaths > 0;
}
