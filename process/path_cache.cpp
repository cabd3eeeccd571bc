// The path cache (see path_cache.h). Calls the path read and the image names.
#include "process/path_cache.h"

#include "process/image_name.h"
#include "process/process_path.h"
#include "process/wide_text.h"

#include <cstring>
#include <cwchar>
#include <string>

// Keeps one entry per process identifier, used only while its stored identity names the listed
// process. PathOf answers from that entry, found or not, and reads only where there is none; Retry
// reads a failed one again, once an epoch. Every change to the entries keeps unread_ equal to the
// number without a path.
const PathCache::Entry *PathCache::EntryOf(const ListedProcess &listed) const
{
    auto it = entries_.find(listed.row->th32ProcessID);
    if (it == entries_.end() || !it->second.process.Names(listed))
        return nullptr;
    return &it->second;
}

namespace {

// Read by identifier alone, where no creation time is known for the row, the
// path may be that of another program that took the identifier since: one
// that names another file than the row's image is not the row's. A name the
// record may have cut, and a path the module list's array may have cut, can
// still be the row's; and a name that is no file name (System, Registry)
// tells nothing of its image. A long name cut by the array may have lost its
// extension: it is still a file's.
bool ReadRowsPath(const ListedProcess &listed, CreationTime created, std::string &path)
{
    if (!ReadProcessPath(listed.row->th32ProcessID, created, path))
        return false;
    if (created != kUnknownCreationTime || (!std::strchr(listed.name, '.') && !RecordNameMayBeCut(listed.name)))
        return true;
    std::wstring wide = WideFromActive(path.c_str());
    const wchar_t *file = FileNameOf(wide.c_str());
    if (path.size() != MAX_PATH - 1)
        return ImageFileNameFits(file, listed.name);
    // Cut by the array, its file name is the start of the row's at most.
    std::wstring name = WideFromActive(listed.name);
    int held = static_cast<int>(std::wcslen(file));
    return held <= static_cast<int>(name.size()) &&
           CompareStringOrdinal(file, held, name.c_str(), held, TRUE) == CSTR_EQUAL;
}

} // namespace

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
    bool found = ReadRowsPath(listed, listed.created, path);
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
    // With MAX_PATH at 260, cut is 259: two paths at least that long that agree in their first 259
    // characters count as the same.
    if (now.size() >= cut && known->path.size() >= cut && now.compare(0, cut, known->path, 0, cut) == 0)
        return false;
    return now != known->path;
}

void PathCache::MarkUnread(const ListedProcess &listed)
{
    // Takes a failed entry off unread_ first, so the increment below counts the identifier once.
    Forget(listed.row->th32ProcessID);
    entries_[listed.row->th32ProcessID] = Entry{ProcessIdentity::Of(listed), "", false, epoch_};
    ++unread_;
}

void PathCache::KeepImagePath(const ProcessIdentity &process, std::string path)
{
    auto it = entries_.find(process.processId);
    if (it != entries_.end()) {
        if (it->second.process.IsSameAs(process) && it->second.found)
            return;
        if (Retries(it->second))
            --unread_;
    }
    entries_[process.processId] = Entry{process, std::move(path), true, epoch_};
}

void PathCache::TakeIdentifiersPath(const ListedProcess &listed)
{
    std::string now;
    bool found = ReadRowsPath(listed, kUnknownCreationTime, now);
    Forget(listed.row->th32ProcessID);
    entries_[listed.row->th32ProcessID] = Entry{ProcessIdentity::Of(listed), found ? now : "", found, epoch_};
    if (!found)
        ++unread_;
}

bool PathCache::IsUnread(const ListedProcess &listed) const
{
    const Entry *known = EntryOf(listed);
    // A path that failed in epoch 5 is not unread until BeginEpoch makes it 6.
    return known && Retries(*known) && known->triedInEpoch != epoch_;
}

void PathCache::Forget(DWORD processId)
{
    auto it = entries_.find(processId);
    if (it == entries_.end())
        return;
    // Counted off before the erase, which destroys the entry.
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
