// The paths of the listed processes, read once when first shown and kept
// while the process stays listed. Calls the path read.
#pragma once

#include "process/process_identity.h"

#include <windows.h>
#include <tlhelp32.h>

#include <string>
#include <unordered_map>

// A process's executable does not change while it runs, so its path is read
// once, when its cell is first asked for, and kept until the process leaves
// (a walk that lists every process and not it; a refresh that got no rows
// tells of none that left, and only the creation time tells it listed again).
// A path that cannot be read yet (a process that has just started, or one
// whose module list comes later) is tried again by the refresh, once each
// refresh while its row is in view, for as long as it is listed: a display
// request only answers, and what is drawn changes only with a repaint. (A
// request for a row out of view, which nothing draws, tries it then.)
class PathCache {
public:
    // The path to show for a listed row, or null when it cannot be read: read
    // the first time it is asked for, and not again here.
    const char *PathOf(const ListedProcess &listed);
    // True when the row's path was tried before this refresh and could not
    // be read: it may be tried again.
    bool IsUnread(const ListedProcess &listed) const;
    bool AnyUnread() const { return unread_ > 0; }
    // Tries an unread path once more; true when it is found now, and the row,
    // drawn blank, wants a repaint.
    bool Retry(const ListedProcess &listed);

    // A refresh starts: paths that failed may be tried once more.
    void BeginEpoch() { ++epoch_; }
    // Drops what was read for processes no longer listed, so a reused
    // identifier never shows an old path. listed(processId) gives the table's
    // ListedProcess of that identifier.
    template <typename Listed>
    void ForgetUnlisted(Listed listed);
    void Clear();
    // Drops what was read for processes whose creation time is not known: a
    // process listed again can be told to be the one read only by its time.
    void ForgetUnidentified();
    // True when the path read now under the row's identifier, by the module
    // list or the image, is not the one read for the row's process: an
    // executable does not change while it runs, so that process has gone.
    // False where no path was read for it, or none can be read now.
    bool ReadsAnotherPath(const ListedProcess &listed) const;
    // Keeps the row's path unread, tried again from the next refresh: after
    // its process was found gone, the identifier's path may be anyone's.
    void MarkUnread(const ListedProcess &listed);
    // Keeps the path of an image read under the process's handle with its
    // time, where none is known for that process yet.
    void KeepImagePath(const ProcessIdentity &process, std::string path);
    // Keeps for the row's process, gone, the path its identifier reads now:
    // its row's record is a newcomer's, whose time cannot be read yet.
    void TakeIdentifiersPath(const ListedProcess &listed);
    // Drops what was read under an identifier whose process is not known any
    // more: its path is read again when the row is painted.
    void Forget(DWORD processId);

private:
    struct Entry {
        ProcessIdentity process;
        std::string path;
        bool found;
        unsigned triedInEpoch;
    };
    static bool Retries(const Entry &entry) { return !entry.found; }
    // Listed with the same record but a time that could not be read just now:
    // nothing says the process of the known time went, and the highlight may
    // give the row that time back.
    static bool MayBeListedAgain(const ProcessIdentity &process, const ListedProcess &listed)
    {
        return listed.row && listed.created == kUnknownCreationTime && process.created != kUnknownCreationTime &&
               process.Resembles(listed);
    }
    const Entry *EntryOf(const ListedProcess &listed) const;
    // Reads the row's path into its entry, made afresh where none is its.
    const char *Read(const ListedProcess &listed);

    std::unordered_map<DWORD, Entry> entries_;
    unsigned epoch_ = 0;
    size_t unread_ = 0; // entries that Retries
};

template <typename Listed>
void PathCache::ForgetUnlisted(Listed listed)
{
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (!it->second.process.Names(listed(it->first)) && !MayBeListedAgain(it->second.process, listed(it->first))) {
            if (Retries(it->second))
                --unread_;
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}
