#include "tests/support/process_snapshot.h"

#include <tlhelp32.h>

namespace {

// Whole, in the process's code page, as the list shows it: the narrow record
// may cut a long name, and Wine writes one whole past the narrow record's end.
std::string Narrow(const wchar_t *text)
{
    int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return std::string();
    std::string narrow(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &narrow[0], size, nullptr, nullptr);
    narrow.resize(static_cast<size_t>(size) - 1);
    return narrow;
}

} // namespace

std::vector<SnapshotRow> TakeSnapshot()
{
    std::vector<SnapshotRow> rows;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return rows;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        rows.push_back(SnapshotRow{entry.th32ProcessID, entry.th32ParentProcessID, Narrow(entry.szExeFile)});
    CloseHandle(snapshot);
    return rows;
}
