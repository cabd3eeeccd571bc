// The identity rules of process_identity.h. Calls the creation time, image
// name and path reads, and the process services.
#include "process/process_identity.h"

#include "process/image_name.h"
#include "process/process_path.h"
#include "process/process_services.h"
#include "process/wide_text.h"

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

bool ShowsTheSame(const PROCESSENTRY32 &a, const PROCESSENTRY32 &b)
{
    return a.th32ProcessID == b.th32ProcessID && a.th32ParentProcessID == b.th32ParentProcessID &&
           std::strcmp(a.szExeFile, b.szExeFile) == 0;
}

Program ProgramOf(DWORD processId, CreationTime created, const char *name, std::string *path)
{
    std::string image, imagePath;
    if (ReadCreationTime(processId, &image, &imagePath) == created && !image.empty()) {
        if (path)
            *path = imagePath;
        return SameFileName(image.c_str(), name) ? Program::kSame : Program::kOther;
    }
    std::string read;
    if (!ReadProcessPath(processId, created, read))
        return Program::kCannotTell;
    if (path)
        *path = read;
    return PathNamesFile(read, name) ? Program::kSame : Program::kOther;
}

bool ImageFileNameFits(const wchar_t *file, const char *listed)
{
    std::wstring name = WideFromActive(listed);
    if (name.empty())
        return false;
    // File names compare as the file system compares them: ordinal, without case.
    if (CompareStringOrdinal(file, -1, name.c_str(), -1, TRUE) == CSTR_EQUAL)
        return true;
    int held = static_cast<int>(name.size());
    return RecordNameMayBeCut(listed) && std::wcslen(file) > name.size() &&
           CompareStringOrdinal(file, held, name.c_str(), held, TRUE) == CSTR_EQUAL;
}

namespace {

// A record's name as far as its array holds it: the system's conversion may
// fill the whole array and leave no terminator.
std::string RecordName(const PROCESSENTRY32 &record)
{
    return std::string(record.szExeFile, strnlen(record.szExeFile, sizeof record.szExeFile));
}

// The listed name is the record's, or the whole one whose start the record's
// array holds.
bool RecordNameFits(const std::string &record, const std::string &listed)
{
    return record == listed || (RecordNameMayBeCut(record.c_str()) && listed.compare(0, record.size(), record) == 0);
}

} // namespace

bool SnapshotStillShows(const ProcessIdentity &listed)
{
    const ProcessServices &services = ProcessServiceCalls;
    HANDLE snapshot = services.createToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    PROCESSENTRY32 record{};
    record.dwSize = sizeof record;
    bool found = false, shows = false;
    for (BOOL more = services.process32First(snapshot, &record); more && !found;
         more = services.process32Next(snapshot, &record)) {
        if (record.th32ProcessID != listed.processId)
            continue;
        found = true;
        shows = record.th32ParentProcessID == listed.parentId && RecordNameFits(RecordName(record), listed.imageName);
    }
    services.closeHandle(snapshot);
    return shows;
}

bool IsTheListedProcess(HANDLE process, const ProcessIdentity &listed)
{
    if (listed.created == kUnknownCreationTime || CreationTimeOf(process) != listed.created)
        return false;
    std::vector<wchar_t> path(kLongestPath + 1);
    DWORD size = kLongestPath + 1;
    if (!ProcessServiceCalls.queryFullProcessImageNameW(process, 0, path.data(), &size))
        return false;
    // A long name may be known only as the record's array cut it, where the
    // whole one could not be read since: the time has proved the process.
    return ImageFileNameFits(FileNameOf(path.data()), listed.imageName.c_str());
}
