// What tells two processes under one identifier apart, in one place. May call
// the creation time, image name and path reads; owns no state.
//
// An ended process's identifier can pass to a newcomer between two refreshes,
// even one of the same program and the same parent. Which facts are compared
// where, and why:
//
//   rule               compares                              where, and why
//   ShowsTheSame       identifier, parent, record's name      the rebuild: the row shows what it showed,
//                                                             so what is known of it carries over
//   Resembles          identifier, parent, whole name         a highlighted row still shows its process as
//                                                             far as a record can tell
//   Names              the above and the creation time        the process itself: paths, rows of the
//                                                             highlight, what was drawn
//   ProgramOf          image name, else path, by time         a newcomer read again under a known row: one
//                                                             of another program is not the row's
//   ImageFileNameFits  image's file name against the row's    End Process and long names: a name the
//                      (or the start the record's array cut)  record's array cut is only its start
//   IsTheListedProcess creation time and image, under handle  End Process: while the handle is open the
//                                                             identifier cannot pass to another process
//   SnapshotStillShows identifier, parent, record's name      End Process, for a time read after the record:
//                                                             only a snapshot tells a process's parent
#pragma once

#include "process/creation_time.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstring>
#include <string>

// A name this long may have been cut by a record's array: one more character
// of up to four bytes and the terminator might not have fitted. An empty one
// may be a name the system's conversion could not write at all.
inline bool RecordNameMayBeCut(const char *name)
{
    return name[0] == '\0' || std::strlen(name) >= MAX_PATH - 4;
}

// A row of the table with what the table knows of its process beyond the
// snapshot's record.
struct ListedProcess {
    const PROCESSENTRY32 *row = nullptr; // null: not listed
    CreationTime created = kUnknownCreationTime;
    // The image name, whole: the row's own, or the image's where the record's
    // array may have cut it.
    const char *name = nullptr;
    // The time was read after the snapshot whose record the row shows, when
    // the user highlighted the row or it came into view: it may be a
    // newcomer's of another parent.
    bool timeAfterRecord = false;
};

// What makes a row the same process from one refresh to the next: only its
// creation time tells a newcomer of the same program and parent apart.
struct ProcessIdentity {
    DWORD processId = 0;
    DWORD parentId = 0;
    std::string imageName;
    CreationTime created = kUnknownCreationTime;
    // The time may be of a process that no record has shown (see ListedProcess).
    bool timeAfterRecord = false;

    static ProcessIdentity Of(const ListedProcess &listed)
    {
        const PROCESSENTRY32 &row = *listed.row;
        return ProcessIdentity{row.th32ProcessID, row.th32ParentProcessID, listed.name, listed.created,
                               listed.timeAfterRecord};
    }

    // Same identifier, parent and name: all that a snapshot's record can tell.
    bool Resembles(const ListedProcess &listed) const
    {
        const PROCESSENTRY32 &row = *listed.row;
        return row.th32ProcessID == processId && row.th32ParentProcessID == parentId &&
               std::strcmp(imageName.c_str(), listed.name) == 0;
    }

    // The same process, told by everything known of it.
    bool IsSameAs(const ProcessIdentity &other) const
    {
        return processId == other.processId && parentId == other.parentId && imageName == other.imageName &&
               created == other.created;
    }

    bool Names(const ListedProcess &listed) const
    {
        return listed.row && listed.created == created && Resembles(listed);
    }
};

// Two records that show the same: the row keeps what was known of its process.
bool ShowsTheSame(const PROCESSENTRY32 &a, const PROCESSENTRY32 &b);

// Whether the process created at that time under the identifier is of a
// program other than the named one, by its image's name or else by the path
// its row would show; one with neither may be either. path, where given,
// takes the path read with the time (empty for none).
enum class Program { kSame, kOther, kCannotTell };
Program ProgramOf(DWORD processId, CreationTime created, const char *name, std::string *path = nullptr);

// Whether an image's file name is the listed one, or, where the listed one may
// be the start of a long name that a record's array cut, begins with it.
bool ImageFileNameFits(const wchar_t *file, const char *listed);

// Whether a snapshot taken now lists the identifier with the parent and name
// of the listed process. Taken while a handle to the process is open, it
// tells that process's parent; a snapshot or walk that fails tells nothing.
bool SnapshotStillShows(const ProcessIdentity &listed);

// Whether the open process is the one listed: created at the very time
// recorded for it, of its image. What cannot be checked counts as not the same.
bool IsTheListedProcess(HANDLE process, const ProcessIdentity &listed);
