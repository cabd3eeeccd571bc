// The paths of the listed processes, read once when first shown and kept
// while the process stays listed. Calls the path read.
#pragma once

#include "process/process_identity.h"

#include <windows.h>
#include <tlhelp32.h>

#include <string>
#include <unordered_map>

// A process's executable does not change while it runs, so its path is read
// once, when its cell is first painted, and kept until the process leaves.
// A path that cannot be read yet (a process that has just started) is tried
// again once per refresh, a few times: some processes never give one.
class PathCache {
public:
    // The path to show for a listed row, or null when it cannot be read.
    const char *PathOf(const ListedProcess &listed);
    // True when the row's path was tried in an earlier refresh and could not
    // be read, and may still be tried; a repaint would try it again.
    bool IsUnread(const ListedProcess &listed) const;
    bool AnyUnread() const { return unread_ > 0; }
    // True once after PathOf read a path for a row that had shown none: a
    // request that was not a paint (an automation client's) leaves the row as
    // it was drawn, blank.
    bool TakeNewlyFound()
    {
        bool was = newlyFound_;
        newlyFound_ = false;
        return was;
    }

    // A refresh starts: paths that failed may be tried once more.
    void BeginEpoch() { ++epoch_; }
    // Drops what was read for processes no longer listed, so a reused
    // identifier never shows an old path. listed(processId) gives the table's
    // ListedProcess of that identifier.
    template <typename Listed>
    void ForgetUnlisted(Listed listed);
    void Clear();
    // Drops what was read under an identifier whose process is not known any
    // more: its path is read again when the row is painted.
    void Forget(DWORD processId);

private:
    // Tried once a refresh, so a process that has just started gets some
    // seconds to list its modules.
    static const unsigned kTries = 3;

    struct Entry {
        ProcessIdentity process;
        std::string path;
        bool found;
        unsigned tries;
        unsigned triedInEpoch;
    };
    static bool Retries(const Entry &entry) { return !entry.found && entry.tries < kTries; }
    const Entry *EntryOf(const ListedProcess &listed) const;

    std::unordered_map<DWORD, Entry> entries_;
    unsigned epoch_ = 0;
    size_t unread_ = 0; // entries that Retries
    bool newlyFound_ = false;
};

template <typename Listed>
void PathCache::ForgetUnlisted(Listed listed)
{
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (!it->second.process.Names(listed(it->first))) {
            if (Retries(it->second))
                --unread_;
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}
