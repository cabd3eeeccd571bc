#include "process/cell_text.h"
#include "process/end_process.h"
#include "process/highlight.h"
#include "process/row_search.h"
#include "process/wide_text.h"
#include "tests/support/list_access.h"
#include "tests/support/child_process.h"
#include "tests/support/process_list_fixture.h"
#include "tests/support/scripted_processes.h"

#include <commctrl.h>

namespace {

using EndProcess = ProcessList;

TEST_F(EndProcess, NoHighlightEndsNothing)
{
    StartChildrenInListOrder(3);
    // Gone from the system but still in the table: the refresh must drop it.
    child(2).Terminate();
    ASSERT_TRUE(SelectedRows().empty());

    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    EndSelectedProcess(GetTickCount());
    QueryPerformanceCounter(&end);

    EXPECT_GE((end.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart, 99) << "the pause comes before the refresh";
    EXPECT_TRUE(child(0).IsRunning());
    EXPECT_TRUE(child(1).IsRunning());
    EXPECT_EQ(-1, RowOf(child(2).pid()));
    EXPECT_EQ(static_cast<int>(ProcessTable.size()), ItemCount());
}

TEST_F(EndProcess, SelectedChildLeavesTheSystem)
{
    StartChildrenInListOrder(2);
    SelectRows({RowOf(child(0).pid())});

    EndSelectedProcess(GetTickCount());

    ASSERT_TRUE(child(0).WaitForExit(5000));
    EXPECT_EQ(1u, child(0).ExitCode());
    EXPECT_TRUE(child(1).IsRunning());
    RefreshProcessTable();
    EXPECT_EQ(-1, RowOf(child(0).pid()));
}

TEST_F(EndProcess, OfRowsThreeAndFiveOnlyThreeEnds)
{
    ChildProcess third;
    ChildProcess fifth;
    ASSERT_TRUE(third.StartIdle());
    ASSERT_TRUE(fifth.StartIdle());
    ScriptedProcessServices script(ScriptedSnapshot::Of({
        Scripted(kNoSuchProcess, 4, "a.exe"),
        Scripted(kNoSuchProcess + 4, 4, "b.exe"),
        Scripted(kNoSuchProcess + 8, 4, "c.exe"),
        Scripted(third.pid(), 4, "idle_child.exe"),
        Scripted(kNoSuchProcess + 12, 4, "d.exe"),
        Scripted(fifth.pid(), 4, "idle_child.exe"),
    }));
    RefreshProcessTable();
    SelectRows({3, 5});

    EndSelectedProcess(GetTickCount());

    EXPECT_TRUE(third.WaitForExit(5000));
    EXPECT_TRUE(fifth.IsRunning());
}

TEST_F(EndProcess, RowBeyondTheTableEndsNothing)
{
    ChildProcess last;
    ASSERT_TRUE(last.StartIdle());
    ScriptedProcessServices script(ScriptedSnapshot::Of({
        Scripted(kNoSuchProcess, 4, "a.exe"),
        Scripted(last.pid(), 4, "idle_child.exe"),
    }));
    RefreshProcessTable();
    // The list can show more rows than the table holds after a failed snapshot.
    SendMessageA(list_, LVM_SETITEMCOUNT, 7, 0);
    SelectRows({4});

    EndSelectedProcess(GetTickCount());

    EXPECT_EQ(std::vector<DWORD>{100}, script.pauses()) << "the pause before the refresh";
    EXPECT_TRUE(last.IsRunning()) << "the last row is not taken for a row beyond it";
    EXPECT_TRUE(script.endRequests().empty());
    EXPECT_EQ(2, ItemCount()) << "the refresh still follows";
}

TEST_F(EndProcess, NoListViewEndsNothing)
{
    ChildProcess first;
    ASSERT_TRUE(first.StartIdle());
    ScriptedProcessServices script(ScriptedSnapshot::Of({Scripted(first.pid(), 4, "idle_child.exe")}));
    RefreshProcessTable();
    SelectRows({0});
    // A message to no window answers 0, which would name this first row.
    ShellState.listView = nullptr;

    EndSelectedProcess(GetTickCount());

    EXPECT_TRUE(first.IsRunning());
    EXPECT_TRUE(script.endRequests().empty());
}

// The row's identifier now belongs to another process than the one listed.
TEST_F(EndProcess, ReusedIdEndsNothing)
{
    struct Case {
        const char *listedName;
        bool listedWithAnotherCreationTime;
        const char *what;
    };
    const Case cases[] = {
        {"other.exe", false, "another program runs under the listed identifier"},
        {"idle_child.exe", true, "the same program of the same parent, created at another time"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess newcomer;
        ASSERT_TRUE(newcomer.StartIdle());
        ScriptedProcess listed = Scripted(newcomer.pid(), 4, c.listedName);
        if (c.listedWithAnotherCreationTime)
            listed.created = RealCreationTime(newcomer.pid()) - 10000000; // a second earlier
        ScriptedProcessServices script(ScriptedSnapshot::Of({Scripted(kNoSuchProcess, 4, "first.exe"), listed}));
        RefreshProcessTable();
        SelectRows({1});

        EndSelectedProcess(GetTickCount());
        EXPECT_EQ(std::vector<DWORD>{100}, script.pauses()) << "the pause stays when nothing is ended";

        EXPECT_TRUE(newcomer.IsRunning());
        EXPECT_TRUE(script.endRequests().empty());
        EXPECT_EQ(0, script.handlesOpen());
    }
}

BOOL WINAPI NoProcessTimes(HANDLE, LPFILETIME, LPFILETIME, LPFILETIME, LPFILETIME)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// A process whose creation time cannot be read cannot be told from a newcomer.
TEST_F(EndProcess, UnknownCreationTimeEndsNothing)
{
    ChildProcess listed;
    ASSERT_TRUE(listed.StartIdle());
    ScriptedProcessServices script(ScriptedSnapshot::Of({Scripted(listed.pid(), 4, "idle_child.exe")}));
    // Gone when the table first lists it, so no time can be read; its identifier
    // then names a live process again, as after a reuse.
    ProcessServices services = ProcessServiceCalls;
    ProcessServiceCalls.getProcessTimes = NoProcessTimes;
    RefreshProcessTable();
    ProcessServiceCalls = services;
    SelectRows({0});

    EndSelectedProcess(GetTickCount());

    EXPECT_TRUE(listed.IsRunning());
    EXPECT_TRUE(script.endRequests().empty());
    EXPECT_EQ(0, script.handlesOpen());
}

// A row highlighted while its identifier holds a process that no record has
// shown: the creation time read then proves nothing of the row's parent, which
// only a snapshot tells. The newcomer under the row's identifier, parent and
// name is the row's process; one of another parent is not, nor is one whose
// parent cannot be learnt.
TEST_F(EndProcess, NewcomerOfAnotherParentEndsNothing)
{
    struct Case {
        bool timeReadAtRefresh; // else unreadable then
        ScriptedSnapshot::Outcome atEnd;
        DWORD parentAtEnd;
        bool ends;
        const char *what;
    };
    const Case cases[] = {
        {false, ScriptedSnapshot::kRecords, 8, false, "no time at the refresh; the newcomer's parent is another"},
        {true, ScriptedSnapshot::kRecords, 8, false, "another time at the refresh; the newcomer's parent is another"},
        {false, ScriptedSnapshot::kRecords, 4, true, "no time at the refresh; the newcomer has the row's parent"},
        {true, ScriptedSnapshot::kRecords, 4, true, "another time at the refresh; the newcomer has the row's parent"},
        {false, ScriptedSnapshot::kCannotTake, 4, false, "no snapshot to learn the parent from"},
        {true, ScriptedSnapshot::kFirstFails, 4, false, "a walk that cannot start"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess newcomer;
        ASSERT_TRUE(newcomer.StartIdle());
        ScriptedProcess shown = Scripted(newcomer.pid(), 4, "idle_child.exe");
        shown.imagePath = "C:\\tests\\idle_child.exe"; // tells the newcomer's program
        ScriptedProcess before = shown;
        if (c.timeReadAtRefresh)
            before.created = RealCreationTime(newcomer.pid()) - 10000000; // a second earlier
        ScriptedProcessServices script(ScriptedSnapshot::Of({Scripted(kNoSuchProcess, 4, "first.exe"), before}));
        ProcessServices services = ProcessServiceCalls;
        if (!c.timeReadAtRefresh)
            ProcessServiceCalls.getProcessTimes = NoProcessTimes;
        RefreshProcessTable();
        ProcessServiceCalls = services;
        // The row still shows parent 4 when the user highlights it.
        ScriptedSnapshot rows = ScriptedSnapshot::Of({Scripted(kNoSuchProcess, 4, "first.exe"), shown});
        script.Script(rows);
        SelectRows({1});
        NoteListItemChanged(list_, LVIS_SELECTED); // as the page is told
        ScriptedProcess now = shown;
        now.parentId = c.parentAtEnd;
        ScriptedSnapshot atEnd = ScriptedSnapshot::Of({Scripted(kNoSuchProcess, 4, "first.exe"), now});
        if (c.atEnd == ScriptedSnapshot::kCannotTake)
            atEnd = ScriptedSnapshot::CannotTake();
        else if (c.atEnd == ScriptedSnapshot::kFirstFails)
            atEnd = ScriptedSnapshot::FirstFails(ERROR_ACCESS_DENIED);
        script.Script(atEnd);
        // The refresh after the pause lists the rows again.
        script.OnNextPause([&script, &rows] { script.Script(rows); });

        EndSelectedProcess(GetTickCount());

        if (c.ends) {
            EXPECT_TRUE(newcomer.WaitForExit(5000));
            EXPECT_EQ(std::vector<DWORD>{newcomer.pid()}, script.endRequests());
        } else {
            EXPECT_TRUE(newcomer.IsRunning());
            EXPECT_TRUE(script.endRequests().empty());
        }
        EXPECT_EQ(0, script.handlesOpen());
    }
}

// A row out of view whose identifier passes to a newcomer of the same name is
// read again as it comes into view, before the user highlights it: the time
// read then proves nothing of the row's parent either.
TEST_F(EndProcess, NewcomerReadAsItsRowComesIntoViewEndsOnlyWithTheRowsParent)
{
    struct Case {
        DWORD parentAtEnd;
        bool ends;
        const char *what;
    };
    const Case cases[] = {
        {8, false, "the newcomer's parent is another"},
        {4, true, "the newcomer has the row's parent"},
    };
    const int outOfView = 150;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess newcomer;
        ASSERT_TRUE(newcomer.StartIdle());
        std::vector<ScriptedProcess> rows;
        // Identifiers no real process has, so none is the child's.
        for (int i = 0; i < 200; ++i)
            rows.push_back(Scripted(kNoSuchProcess - 4 * static_cast<DWORD>(i + 1), 4, "p" + std::to_string(i) + ".exe"));
        ScriptedProcess shown = Scripted(newcomer.pid(), 4, "idle_child.exe");
        shown.imagePath = "C:\\tests\\idle_child.exe"; // tells the newcomer's program
        ScriptedProcess before = shown;
        before.created = RealCreationTime(newcomer.pid()) - 10000000; // a second earlier
        rows[outOfView] = before;
        ScriptedProcessServices script(ScriptedSnapshot::Of(rows));
        SendMessageA(list_, LVM_ENSUREVISIBLE, 0, FALSE);
        RefreshProcessTable();
        ASSERT_LT(SendMessageA(list_, LVM_GETTOPINDEX, 0, 0) + SendMessageA(list_, LVM_GETCOUNTPERPAGE, 0, 0), outOfView)
            << "the row starts out of view";
        // The record still shows parent 4 as the row comes into view, as the
        // page reads it before it is drawn, and the user highlights it.
        rows[outOfView] = shown;
        script.Script(ScriptedSnapshot::Of(rows));
        SendMessageA(list_, LVM_ENSUREVISIBLE, outOfView, FALSE);
        PrepareRowsComingIntoView(list_);
        SelectRows({outOfView});
        NoteListItemChanged(list_, LVIS_SELECTED); // as the page is told
        std::vector<ScriptedProcess> atEnd = rows;
        atEnd[outOfView].parentId = c.parentAtEnd;
        script.Script(ScriptedSnapshot::Of(atEnd));
        // The refresh after the pause lists the rows again.
        script.OnNextPause([&script, &rows] { script.Script(ScriptedSnapshot::Of(rows)); });

        EndSelectedProcess(GetTickCount());

        if (c.ends) {
            EXPECT_TRUE(newcomer.WaitForExit(5000));
            EXPECT_EQ(std::vector<DWORD>{newcomer.pid()}, script.endRequests());
        } else {
            EXPECT_TRUE(newcomer.IsRunning());
            EXPECT_TRUE(script.endRequests().empty());
        }
        EXPECT_EQ(0, script.handlesOpen());
    }
}

// A creation time that could not be read is asked again at the next
// refreshes, and with no end while its row is in view: a failure that passes
// costs a refresh, not the row's End Process for good.
TEST_F(EndProcess, UnreadTimeAskedAgain)
{
    struct Case {
        int failedReads;
        bool ends;
        const char *what;
    };
    const Case cases[] = {
        {1, true, "one failed read: the next refresh reads it"},
        {2, true, "two failed reads: the third refresh reads it"},
        {3, true, "three failed reads: a row in view is still asked"},
        {6, true, "six failed reads: a row in view is still asked"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess listed;
        ASSERT_TRUE(listed.StartIdle());
        ScriptedProcessServices script(ScriptedSnapshot::Of({
            Scripted(kNoSuchProcess, 4, "first.exe"),
            Scripted(listed.pid(), 4, "idle_child.exe"),
        }));
        ProcessServices services = ProcessServiceCalls;
        ProcessServiceCalls.getProcessTimes = NoProcessTimes;
        for (int refresh = 0; refresh < c.failedReads; ++refresh)
            RefreshProcessTable();
        ProcessServiceCalls = services;
        RefreshProcessTable();
        SelectRows({1});

        EndSelectedProcess(GetTickCount());

        if (c.ends) {
            EXPECT_TRUE(listed.WaitForExit(5000));
            EXPECT_EQ(std::vector<DWORD>{listed.pid()}, script.endRequests());
        } else {
            EXPECT_TRUE(listed.IsRunning());
            EXPECT_TRUE(script.endRequests().empty());
        }
        EXPECT_EQ(0, script.handlesOpen());
    }
}

TEST_F(EndProcess, EndsTheListedProcess)
{
    ChildProcess listed;
    ASSERT_TRUE(listed.StartIdle());
    ScriptedProcessServices script(ScriptedSnapshot::Of({
        Scripted(kNoSuchProcess, 4, "first.exe"),
        Scripted(listed.pid(), 4, "IDLE_CHILD.EXE"), // file names compare without case
    }));
    RefreshProcessTable();
    SelectRows({1});

    EndSelectedProcess(GetTickCount());

    EXPECT_TRUE(listed.WaitForExit(5000));
    EXPECT_EQ(std::vector<DWORD>{listed.pid()}, script.endRequests());
    EXPECT_TRUE(script.pauses().empty()) << "waited on the ended process, not paused";
    EXPECT_EQ(0, script.handlesOpen());
}

// Names in other scripts: in a double-byte code page the trail byte of ソ is
// 0x5C, the backslash's.
TEST_F(EndProcess, NamesOfAnyScriptEnd)
{
    const wchar_t *const names[] = {
        L"\u30bd\u30d5\u30c8.exe", // ソフト.exe
        L"\u30c6\u30b9\u30c8.exe", // テスト.exe
        L"\u041f\u0440\u0438\u0432\u0435\u0442.exe", // Привет.exe
    };
    for (const wchar_t *name : names) {
        SCOPED_TRACE(testing::Message() << "name of " << wcslen(name) << " characters");
        ChildProcess child;
        ASSERT_TRUE(child.StartIdleAs(name));
        RefreshProcessTable();
        int row = RowOf(child.pid());
        ASSERT_GE(row, 0);
        SelectRows({row});
        EndSelectedProcess(GetTickCount());
        EXPECT_TRUE(child.WaitForExit(5000));
    }
}

// Paths past 260 characters, or past 260 bytes in UTF-8, on real children
// (Wine cannot start a program from such a path, so the path is scripted):
// the list shows them whole, and End Process, which checks the image's file
// name, ends the process.
TEST_F(EndProcess, LongPathsShowWholeAndEnd)
{
    std::string cyrillicFolder;
    for (int i = 0; i < 60; ++i)
        cyrillicFolder += "\xD0\xB6"; // ж, two bytes in UTF-8
    struct Case {
        std::string path;
        const char *what;
    };
    const Case cases[] = {
        {"C:\\" + std::string(140, 'a') + "\\" + std::string(130, 'b') + "\\idle_child.exe", "ASCII, 288 characters"},
        {"C:\\" + cyrillicFolder + "\\" + cyrillicFolder + "\\idle_child.exe", "Cyrillic, 259 bytes: may have been cut"},
        {"C:\\" + cyrillicFolder + "\\" + cyrillicFolder + "\\" + cyrillicFolder + "\\idle_child.exe",
         "Cyrillic, 380 bytes in 200 characters"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.path.find('\xD0') != std::string::npos && GetACP() != CP_UTF8)
            continue; // texts in UTF-8 only where the manifest's setting holds
        ChildProcess child;
        ASSERT_TRUE(child.StartIdle());
        ScriptedProcess listed = Scripted(child.pid(), 4, "idle_child.exe");
        listed.modulePath = c.path; // cut by the system's array, as Module32First gives it
        listed.imagePath = c.path;
        ScriptedProcessServices script(ScriptedSnapshot::Of({listed}));
        RefreshProcessTable();

        EXPECT_EQ(c.path, CellText(0, kColumnPath, 4096));
        SelectRows({0});
        EndSelectedProcess(GetTickCount());
        EXPECT_TRUE(child.WaitForExit(5000));
    }
}

// A name longer than the process record's array (MAX_PATH bytes in the
// process's code page, while a file name may hold 255 UTF-16 units) shows
// whole, is found whole and ends. A real child: Wine names each byte of its
// Linux file name that is not UTF-8 U+FFFD, so its name of 124 characters takes
// 364 bytes in UTF-8, and Wine writes it whole past the record's array.
TEST_F(EndProcess, LongNameShowsWholeAndEnds)
{
    if (GetACP() != CP_UTF8)
        GTEST_SKIP() << "U+FFFD has no form in this code page";
    std::wstring folder = WideFromActive(ChildProcess::BesideTests("long_name\\").c_str());
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"*.exe").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "the build made no long-named copy of idle_child.exe (it does on Linux)";
    FindClose(search);
    const std::wstring name = found.cFileName;
    ChildProcess child;
    ASSERT_TRUE(child.StartIdleAt(folder + name));

    RefreshProcessTable();
    int row = RowOf(child.pid());
    ASSERT_GE(row, 0);

    EXPECT_EQ(name, ListCellTextW(list_, row, kColumnImageName));
    EXPECT_EQ(ActiveFromWide(name.c_str()), CellText(row, kColumnImageName, 4096));
    EXPECT_EQ(row, FindRowByName(ProcessTable, LVFI_STRING, name.c_str(), 0)) << "found by its whole name";
    SelectRows({row});
    EndSelectedProcess(GetTickCount());
    EXPECT_TRUE(child.WaitForExit(5000));
}

// The ways a system may give a name too long for the record's array: filling
// it with no terminator, cut between characters with one, or not written at
// all. The whole name comes from the image path; the real child behind the row
// answers with the scripted one.
TEST_F(EndProcess, CutNameComesWholeFromImage)
{
    const std::wstring japanese = std::wstring(140, L'\u30c6') + L".exe"; // テ: 424 bytes in UTF-8, 284 in code page 932
    const std::wstring cyrillic = std::wstring(140, L'\u0436') + L".exe"; // ж: 284 bytes in either
    struct Case {
        std::wstring name;
        std::wstring record;
        bool written;
        const char *what;
    };
    const Case cases[] = {
        {japanese, japanese, true, "the array filled with no terminator"},
        {cyrillic, cyrillic.substr(0, 129), true, "cut between characters, with a terminator"},
        {japanese, L"", false, "not written at all"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = ActiveFromWide(c.name.c_str());
        ASSERT_GE(name.size(), static_cast<size_t>(MAX_PATH)) << "longer than the array in this code page";
        ChildProcess child;
        ASSERT_TRUE(child.StartIdle());
        ScriptedProcess listed = Scripted(child.pid(), 4, ActiveFromWide(c.record.c_str()));
        listed.nameWritten = c.written;
        listed.imagePath = "C:\\apps\\" + name;
        ScriptedProcessServices script(ScriptedSnapshot::Of({Scripted(kNoSuchProcess, 4, "first.exe"), listed}));
        RefreshProcessTable();

        EXPECT_EQ(name, CellText(1, kColumnImageName, 4096));
        EXPECT_EQ(c.name, ListCellTextW(list_, 1, kColumnImageName));
        EXPECT_EQ(1, FindRowByName(ProcessTable, LVFI_STRING, c.name.c_str(), 0)) << "found by its whole name";
        SelectRows({1});
        EndSelectedProcess(GetTickCount());
        EXPECT_TRUE(child.WaitForExit(5000));
        EXPECT_EQ(std::vector<DWORD>{child.pid()}, script.endRequests());
        EXPECT_EQ(0, script.handlesOpen());
    }
}

TEST_F(EndProcess, CutNameEndsWithoutWholeOne)
{
    const std::wstring whole = std::wstring(140, L'\u0436') + L".exe"; // ж: 284 bytes in either code page
    const std::string cut = ActiveFromWide(whole.substr(0, 129).c_str());
    ChildProcess child;
    ASSERT_TRUE(child.StartIdle());
    ScriptedProcess listed = Scripted(child.pid(), 4, cut);
    ScriptedProcessServices script(ScriptedSnapshot::Of({listed}));
    RefreshProcessTable();
    SelectRows({0});
    ASSERT_EQ(cut, CellText(0, kColumnImageName, 4096)) << "its image could not be read: shown as the record holds it";

    // By the time the user presses, its image reads.
    listed.imagePath = "C:\\apps\\" + ActiveFromWide(whole.c_str());
    script.Script(ScriptedSnapshot::Of({listed}));
    EndSelectedProcess(GetTickCount());
    EXPECT_TRUE(child.WaitForExit(5000));
    EXPECT_EQ(std::vector<DWORD>{child.pid()}, script.endRequests());
    EXPECT_EQ(0, script.handlesOpen());
}

} // namespace
