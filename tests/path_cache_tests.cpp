#include "process/cell_text.h"
#include "process/highlight.h"
#include "tests/support/process_list_fixture.h"
#include "tests/support/scripted_processes.h"

#include <string>
#include <vector>

namespace {

using CachedPaths = ProcessList;

// More rows than a page shows, each with its path: p0.exe to p199.exe.
std::vector<ScriptedProcess> ManyRows()
{
    std::vector<ScriptedProcess> rows;
    for (int i = 0; i < 200; ++i) {
        std::string name = "p" + std::to_string(i) + ".exe";
        rows.push_back(WithPath(1000 + 4 * static_cast<DWORD>(i), name, "C:\\" + name));
    }
    return rows;
}

// ManyRows, with worker.exe of a known time and path at a row out of view.
const int kWorkerRow = 150;
std::vector<ScriptedProcess> ManyRowsWithWorker(ScriptedProcess &worker)
{
    worker = WithPath(1600, "worker.exe", "C:\\Worker\\worker.exe");
    worker.created = 132500000000000000ull;
    std::vector<ScriptedProcess> rows = ManyRows();
    rows[kWorkerRow] = worker;
    return rows;
}

// Below the page the list shows, its partly shown last row included.
bool OutOfView(HWND list, int row)
{
    return SendMessageA(list, LVM_GETTOPINDEX, 0, 0) + SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0) < row;
}

TEST_F(CachedPaths, ReadOncePerProcess)
{
    ScriptedProcessServices script(ScriptedSnapshot::Of({WithPath(40, "a.exe", "C:\\a.exe"),
                                                         WithPath(44, "b.exe", "C:\\b.exe")}));
    for (int refresh = 0; refresh < 3; ++refresh) {
        RefreshProcessTable();
        EXPECT_EQ("C:\\a.exe", CellText(0, kColumnPath));
        EXPECT_EQ("C:\\b.exe", CellText(1, kColumnPath));
        EXPECT_EQ("C:\\a.exe", CellText(0, kColumnPath));
    }
    EXPECT_EQ(2, script.moduleSnapshotsTaken());
    EXPECT_EQ(0, script.handlesOpen());
}

TEST_F(CachedPaths, ReusedIdNeverShowsTheOldPath)
{
    ScriptedProcessServices script(ScriptedSnapshot::Of({WithPath(40, "a.exe", "C:\\old\\a.exe")}));
    RefreshProcessTable();
    ASSERT_EQ("C:\\old\\a.exe", CellText(0, kColumnPath));

    // The process leaves; later another one gets its identifier.
    script.Script(ScriptedSnapshot::Of({WithPath(44, "b.exe", "C:\\b.exe")}));
    RefreshProcessTable();
    script.Script(ScriptedSnapshot::Of({WithPath(40, "a.exe", "C:\\new\\a.exe")}));
    RefreshProcessTable();
    EXPECT_EQ("C:\\new\\a.exe", CellText(0, kColumnPath));

    // Reused between two refreshes, by another program.
    script.Script(ScriptedSnapshot::Of({WithPath(40, "c.exe", "C:\\c.exe")}));
    RefreshProcessTable();
    EXPECT_EQ("C:\\c.exe", CellText(0, kColumnPath));

    // Reused between two refreshes by a process of the same name, started by another.
    script.Script(ScriptedSnapshot::Of({WithPath(40, "c.exe", "D:\\other\\c.exe", 8)}));
    RefreshProcessTable();
    EXPECT_EQ("D:\\other\\c.exe", CellText(0, kColumnPath));
}

// A refresh that gets no rows tells of no process that went: one listed again
// at the creation time it had keeps the path read for it, though its module
// list cannot be read now.
TEST_F(CachedPaths, PathStaysOverARefreshWithNoRows)
{
    ScriptedProcess process = WithPath(40, "a.exe", "C:\\a.exe");
    process.created = 132500000000000000ull;
    ScriptedProcessServices script(ScriptedSnapshot::Of({process}));
    RefreshProcessTable();
    ASSERT_EQ("C:\\a.exe", CellText(0, kColumnPath));

    script.Script(ScriptedSnapshot::CannotTake());
    RefreshProcessTable();
    process.modulePath.clear();
    script.Script(ScriptedSnapshot::Of({process}));
    RefreshProcessTable();
    EXPECT_EQ("C:\\a.exe", CellText(0, kColumnPath));

    // Listed again at another time, under the same identifier, parent and
    // name: another process, whose path is read for it.
    process.created += 1;
    script.Script(ScriptedSnapshot::CannotTake());
    RefreshProcessTable();
    script.Script(ScriptedSnapshot::Of({process}));
    RefreshProcessTable();
    EXPECT_EQ("", CellText(0, kColumnPath));
}

// A row whose creation time is not known cannot tell its process from
// another under the identifier: once another program has it, the path read
// by the identifier is that program's, and the row shows none.
TEST_F(CachedPaths, UnknownTimeShowsNoPathOfAnotherProgram)
{
    ScriptedProcessServices script(ScriptedSnapshot::Of({Scripted(40, 4, "a.exe")}));
    RefreshProcessTable();
    ASSERT_EQ("", CellText(0, kColumnPath));

    // It exits, and another program of the same parent takes its identifier
    // before the next refresh; the row is read again as a highlight landing on it.
    script.Script(ScriptedSnapshot::Of({WithPath(40, "b.exe", "C:\\b.exe")}));
    ProcessTable.Reidentify(0, ProcessTableRecord::Unreadable::kForget, ProcessTableRecord::ReadAt::kSinceRefresh);
    EXPECT_EQ("", CellText(0, kColumnPath));

    // Its own path shows, file names comparing without case.
    script.Script(ScriptedSnapshot::Of({WithPath(40, "a.exe", "C:\\A.EXE")}));
    ProcessTable.Reidentify(0, ProcessTableRecord::Unreadable::kForget, ProcessTableRecord::ReadAt::kSinceRefresh);
    EXPECT_EQ("C:\\A.EXE", CellText(0, kColumnPath));
}

TEST_F(CachedPaths, UnreadPathTriedAgainNextRefresh)
{
    ScriptedProcess starting = Scripted(40, 4, "new.exe");
    ScriptedProcessServices script(ScriptedSnapshot::Of({starting}));
    RefreshProcessTable();
    EXPECT_EQ("", CellText(0, kColumnPath));
    EXPECT_EQ("", CellText(0, kColumnPath));
    EXPECT_EQ(1, script.moduleSnapshotsTaken()) << "not again before the next refresh";

    starting.modulePath = "C:\\now\\new.exe";
    script.Script(ScriptedSnapshot::Of({starting}));
    RefreshProcessTable();
    EXPECT_EQ("C:\\now\\new.exe", CellText(0, kColumnPath));
}

// Some processes never give a path (System, Registry, Secure System on
// Windows), and some list their modules only late: a row in view is tried
// once each refresh while it is listed, a row out of view when a refresh
// finds it in view.
TEST_F(CachedPaths, UnreadPathTriedEachRefreshWhileInView)
{
    std::vector<ScriptedProcess> rows = ManyRows();
    rows[0] = Scripted(1000, 4, "Registry");
    const int late = 150;
    rows[late] = Scripted(1600, 4, "late.exe");
    ScriptedProcessServices script(ScriptedSnapshot::Of(rows));
    RefreshProcessTable();
    EXPECT_EQ("", CellText(0, kColumnPath));
    EXPECT_EQ("", CellText(late, kColumnPath));
    ASSERT_EQ(2, script.moduleSnapshotsTaken());

    for (int refresh = 1; refresh <= 5; ++refresh) {
        RefreshProcessTable();
        EXPECT_EQ(2 + refresh, script.moduleSnapshotsTaken()) << "the row in view alone, refresh " << refresh;
    }
    EXPECT_TRUE(ProcessTable.paths().AnyUnread());

    rows[late].modulePath = "C:\\late.exe";
    script.Script(ScriptedSnapshot::Of(rows));
    RefreshProcessTable();
    EXPECT_EQ(8, script.moduleSnapshotsTaken()) << "out of view: not tried";

    SendMessageA(list_, LVM_ENSUREVISIBLE, late, FALSE);
    RefreshProcessTable();
    EXPECT_EQ("C:\\late.exe", CellText(late, kColumnPath)) << "in view: tried";
    EXPECT_EQ(9, script.moduleSnapshotsTaken()) << "the row out of view now is not tried";

    // Once gone from the table, a process under that identifier is read afresh.
    rows[0] = Scripted(1001, 4, "other.exe");
    script.Script(ScriptedSnapshot::Of(rows));
    RefreshProcessTable();
    rows[0] = WithPath(1000, "Registry", "C:\\Windows\\Registry");
    script.Script(ScriptedSnapshot::Of(rows));
    RefreshProcessTable();
    EXPECT_EQ("C:\\Windows\\Registry", CellText(0, kColumnPath));
}

// A row out of view whose identifier passes to a newcomer of the same name
// and parent, from another folder: read as it comes into view, its time says
// its process went, but only a snapshot tells whether the newcomer is the
// row's (its parent). Until a refresh has one, the row shows no path, and
// never the newcomer's as its own.
TEST_F(CachedPaths, RowComingIntoViewAfterItsProcessWentShowsNoPathUntilARefresh)
{
    const int outOfView = kWorkerRow;
    ScriptedProcess went;
    std::vector<ScriptedProcess> rows = ManyRowsWithWorker(went);
    ScriptedProcessServices script(ScriptedSnapshot::Of(rows));
    RefreshProcessTable();
    ASSERT_TRUE(OutOfView(list_, outOfView)) << "the row starts out of view";

    ScriptedProcess newcomer = went;
    newcomer.modulePath = "C:\\Worker\\2.1\\worker.exe";
    newcomer.created += 10000000; // a second later
    rows[outOfView] = newcomer;
    script.Script(ScriptedSnapshot::Of(rows));
    SendMessageA(list_, LVM_ENSUREVISIBLE, outOfView, FALSE);
    PrepareRowsComingIntoView(list_);
    EXPECT_EQ("", CellText(outOfView, kColumnPath)) << "the row's process went; the newcomer's path is not its";

    RefreshProcessTable();
    EXPECT_EQ("C:\\Worker\\2.1\\worker.exe", CellText(outOfView, kColumnPath))
        << "the snapshot's record, of the row's parent and name, makes the newcomer the row's";
}

// Another program reads the Path of a row out of view, which the refresh does
// not read again: the row's process was replaced since its path was read, by
// a newcomer of the same name and parent from another folder. The answer is
// checked against the identifier as it is now, by the newcomer's time or,
// where that cannot be read, its path; nothing is kept or repainted.
TEST_F(CachedPaths, ClientReadOfARowOutOfViewNeverGivesAGoneProcessesPath)
{
    for (bool timeReadable : {true, false}) {
        SCOPED_TRACE(timeReadable ? "the newcomer's time reads" : "the newcomer's time cannot be read");
        const int outOfView = kWorkerRow;
        ScriptedProcess went;
        std::vector<ScriptedProcess> rows = ManyRowsWithWorker(went);
        ScriptedProcessServices script(ScriptedSnapshot::Of(rows));
        ResetProcessMonitor();
        RefreshProcessTable();
        ASSERT_TRUE(OutOfView(list_, outOfView)) << "the row starts out of view";
        ASSERT_EQ("C:\\Worker\\worker.exe", CellText(outOfView, kColumnPath));

        ScriptedProcess newcomer = went;
        newcomer.modulePath = "C:\\Worker\\2.1\\worker.exe";
        newcomer.created = timeReadable ? went.created + 10000000 : kUnknownCreationTime;
        rows[outOfView] = newcomer;
        script.Script(ScriptedSnapshot::Of(rows));
        RefreshProcessTable();
        ASSERT_TRUE(OutOfView(list_, outOfView));
        EXPECT_EQ("", CellText(outOfView, kColumnPath)) << "the old process's path, after it went";
    }
}

// Another program reads the Path of a row out of view whose path could not
// be read when it was first asked for, and can now: the refresh tries again
// only the rows in view, so the request reads it, as nothing drawn changes.
TEST_F(CachedPaths, ClientReadOfARowOutOfViewGivesThePathThatReadsNow)
{
    std::vector<ScriptedProcess> rows = ManyRows();
    const int outOfView = 150;
    ScriptedProcess starting = Scripted(1600, 4, "worker.exe");
    starting.created = 132500000000000000ull;
    rows[outOfView] = starting;
    ScriptedProcessServices script(ScriptedSnapshot::Of(rows));
    RefreshProcessTable();
    ASSERT_TRUE(OutOfView(list_, outOfView)) << "the row starts out of view";
    ASSERT_EQ("", CellText(outOfView, kColumnPath)) << "no path yet";

    rows[outOfView].modulePath = "C:\\Worker\\worker.exe";
    script.Script(ScriptedSnapshot::Of(rows));
    RefreshProcessTable();
    ASSERT_TRUE(OutOfView(list_, outOfView));
    EXPECT_EQ("C:\\Worker\\worker.exe", CellText(outOfView, kColumnPath));
}

// A highlighted row out of view whose identifier a newcomer of its name and
// parent took: the newcomer's image, read with its time to tell its program,
// gives the row its path, which stays once nothing of the newcomer reads.
TEST_F(CachedPaths, PathReadToTellANewcomersProgramIsKeptForItsRow)
{
    ScriptedProcess went;
    std::vector<ScriptedProcess> rows = ManyRowsWithWorker(went);
    ScriptedProcessServices script(ScriptedSnapshot::Of(rows));
    RefreshProcessTable();
    ASSERT_TRUE(OutOfView(list_, kWorkerRow));
    SelectRows({kWorkerRow});

    ScriptedProcess newcomer = went;
    newcomer.modulePath = newcomer.imagePath = "C:\\Worker\\2.1\\worker.exe";
    newcomer.created = went.created + 10000000; // a second later
    rows[kWorkerRow] = newcomer;
    script.Script(ScriptedSnapshot::Of(rows));
    RefreshProcessTable();
    ASSERT_EQ(newcomer.created, ProcessTable.ListedAt(kWorkerRow).created) << "the newcomer is the row's";

    newcomer.created = kUnknownCreationTime;
    newcomer.modulePath.clear();
    newcomer.imagePath.clear();
    rows[kWorkerRow] = newcomer;
    script.Script(ScriptedSnapshot::Of(rows));
    RefreshProcessTable();
    EXPECT_EQ("C:\\Worker\\2.1\\worker.exe", CellText(kWorkerRow, kColumnPath));
}

// A highlighted process listed again after a refresh with no rows, while its
// creation time cannot be read: the highlight gives its row the time known,
// and the path read for that process stays with it.
TEST_F(CachedPaths, HighlightedProcessKeepsItsPathOverATimeThatCannotBeRead)
{
    ScriptedProcess process = WithPath(40, "a.exe", "C:\\a.exe");
    process.created = 132500000000000000ull;
    ScriptedProcessServices script(ScriptedSnapshot::Of({WithPath(36, "other.exe", "C:\\other.exe"), process}));
    RefreshProcessTable();
    ASSERT_EQ("C:\\a.exe", CellText(1, kColumnPath));
    SelectRows({1});

    script.Script(ScriptedSnapshot::CannotTake());
    RefreshProcessTable();
    process.created = kUnknownCreationTime; // its time cannot be read just now
    script.Script(ScriptedSnapshot::Of({WithPath(36, "other.exe", "C:\\other.exe"), process}));
    RefreshProcessTable();
    ASSERT_EQ(std::vector<int>{1}, SelectedRows());
    EXPECT_EQ("C:\\a.exe", CellText(1, kColumnPath));
}

// A highlighted process out of view, replaced by a newcomer of the same name
// and parent while the rows showed nothing: the time its row kept from the
// highlight was never read for the row's record, so once the highlight leaves,
// each refresh asks for the time again. The newcomer's, read at last, makes
// it the row's, whose path shows as the row comes into view.
TEST_F(CachedPaths, TimeKeptForTheHighlightIsReadAgainAfterItLeaves)
{
    const int outOfView = kWorkerRow;
    ScriptedProcess went;
    std::vector<ScriptedProcess> rows = ManyRowsWithWorker(went);
    ScriptedProcessServices script(ScriptedSnapshot::Of(rows));
    RefreshProcessTable();
    ASSERT_TRUE(OutOfView(list_, outOfView)) << "the row starts out of view";
    SelectRows({outOfView});

    script.Script(ScriptedSnapshot::CannotTake());
    RefreshProcessTable();
    ScriptedProcess newcomer = went;
    newcomer.modulePath = "C:\\Worker\\2.1\\worker.exe";
    newcomer.created = kUnknownCreationTime; // its time cannot be read just yet
    rows[outOfView] = newcomer;
    script.Script(ScriptedSnapshot::Of(rows));
    RefreshProcessTable();
    ASSERT_EQ(went.created, ProcessTable.ListedAt(outOfView).created) << "the highlight gives the row the time known";

    SelectRows({});
    SendMessageA(list_, LVM_ENSUREVISIBLE, 0, FALSE);
    ASSERT_LT(SendMessageA(list_, LVM_GETTOPINDEX, 0, 0) + SendMessageA(list_, LVM_GETCOUNTPERPAGE, 0, 0), outOfView)
        << "the row is out of view again";
    newcomer.created = went.created + 10000000; // a second later
    rows[outOfView] = newcomer;
    script.Script(ScriptedSnapshot::Of(rows));
    RefreshProcessTable();
    EXPECT_EQ(newcomer.created, ProcessTable.ListedAt(outOfView).created);

    SendMessageA(list_, LVM_ENSUREVISIBLE, outOfView, FALSE);
    PrepareRowsComingIntoView(list_);
    EXPECT_EQ("C:\\Worker\\2.1\\worker.exe", CellText(outOfView, kColumnPath));
}

// A row in view whose process was replaced by a newcomer of the same name and
// parent from another folder, whose time cannot be read: the identifier's
// path is no longer the one read for the row's process, so that process has
// gone, and the row, whose record is the newcomer's, shows the newcomer's
// path after the refresh, highlighted or not.
TEST_F(CachedPaths, RowShowsTheNewcomersPathOnceItsProcessIsKnownGone)
{
    for (bool highlighted : {false, true}) {
        SCOPED_TRACE(highlighted ? "highlighted" : "not highlighted");
        ScriptedProcess went = WithPath(40, "worker.exe", "C:\\Worker\\worker.exe");
        went.created = 132500000000000000ull;
        ScriptedProcessServices script(ScriptedSnapshot::Of({went}));
        RefreshProcessTable();
        ASSERT_EQ("C:\\Worker\\worker.exe", CellText(0, kColumnPath));
        SelectRows(highlighted ? std::vector<int>{0} : std::vector<int>{});

        ScriptedProcess newcomer = went;
        newcomer.modulePath = "C:\\Worker\\2.1\\worker.exe";
        newcomer.created = kUnknownCreationTime;
        script.Script(ScriptedSnapshot::Of({newcomer}));
        RefreshProcessTable();
        EXPECT_EQ("C:\\Worker\\2.1\\worker.exe", CellText(0, kColumnPath));
        SelectRows({});
    }
}

// A row whose creation time could not be read has its path read by identifier
// alone: after another program took the identifier, that program's path is
// not the row's.
TEST_F(CachedPaths, RowOfUnknownTimeNeverShowsAnotherProgramsPath)
{
    const std::string file = "\\Watchdog.exe";
    const std::string fillsTheArray = "C:\\" + std::string(MAX_PATH - 1 - 3 - file.size(), 'x') + file;
    ASSERT_EQ(static_cast<size_t>(MAX_PATH - 1), fillsTheArray.size());
    for (const std::string &otherPath : {"C:\\Worker" + file, fillsTheArray}) {
        SCOPED_TRACE(otherPath.size());
        ScriptedProcess listed = WithPath(40, "svchost.exe", "C:\\Windows\\svchost.exe");
        ScriptedProcessServices script(ScriptedSnapshot::Of({listed}));
        ResetProcessMonitor();
        RefreshProcessTable();
        ASSERT_EQ(kUnknownCreationTime, ProcessTable.ListedAt(0).created);

        // The walk that lists the other program fails before its record.
        ScriptedProcess other = WithPath(40, "Watchdog.exe", otherPath);
        script.Script(ScriptedSnapshot::FailsPartway({WithPath(36, "a.exe", "C:\\a.exe"), other}, 1, ERROR_ACCESS_DENIED));
        RefreshProcessTable();
        ASSERT_EQ("svchost.exe", CellText(0, kColumnImageName));
        EXPECT_EQ("", CellText(0, kColumnPath));
    }
}

// A name longer than the record's array holds no file extension once cut, as
// System's holds none; it is still a file's name, and another program's path
// is not its row's.
TEST_F(CachedPaths, CutNameOfUnknownTimeNeverShowsAnotherProgramsPath)
{
    const std::string name = std::string(300, 'n') + ".exe";
    ScriptedProcessServices script(ScriptedSnapshot::Of({Scripted(40, 4, name)}));
    RefreshProcessTable();
    ASSERT_EQ(kUnknownCreationTime, ProcessTable.ListedAt(0).created);

    ScriptedProcess other = WithPath(40, "svchost.exe", "C:\\Windows\\System32\\svchost.exe", 4);
    script.Script(ScriptedSnapshot::FailsPartway({WithPath(36, "a.exe", "C:\\a.exe"), other}, 1, ERROR_ACCESS_DENIED));
    RefreshProcessTable();
    ASSERT_EQ(name.substr(0, 5), CellText(0, kColumnImageName).substr(0, 5));
    EXPECT_EQ("", CellText(0, kColumnPath, 4096));
}

// A walk that fails partway leaves the last table as it was, and the paths
// read for its rows: a long name met before the failure, under a listed
// row's identifier, keeps its image's path for a walk that completes.
TEST_F(CachedPaths, WalkThatFailsPartwayKeepsThePathsOfTheLastTable)
{
    ScriptedProcess listed = WithPath(40, "a.exe", "C:\\a.exe");
    listed.created = 132500000000000000ull;
    ScriptedProcessServices script(ScriptedSnapshot::Of({listed}));
    RefreshProcessTable();
    ASSERT_EQ("C:\\a.exe", CellText(0, kColumnPath));

    const std::string name = std::string(300, 'n') + ".exe";
    ScriptedProcess longName = Scripted(40, 4, name);
    longName.imagePath = "C:\\Tools\\" + name;
    longName.created = listed.created + 10000000;
    script.Script(ScriptedSnapshot::FailsPartway({longName, WithPath(44, "b.exe", "C:\\b.exe")}, 1, ERROR_ACCESS_DENIED));
    RefreshProcessTable();
    ASSERT_EQ("a.exe", CellText(0, kColumnImageName));
    EXPECT_EQ("C:\\a.exe", CellText(0, kColumnPath)) << "as it was drawn";

    script.Script(ScriptedSnapshot::Of({longName}));
    RefreshProcessTable();
    EXPECT_EQ("C:\\Tools\\" + name, CellText(0, kColumnPath, 4096));
}

// A walk that fails partway leaves the last table as it was, rows in view and
// all: their unread paths are still tried each second.
TEST_F(CachedPaths, UnreadPathTriedByAWalkThatFailsPartway)
{
    ScriptedProcess starting = Scripted(40, 4, "new.exe");
    ScriptedProcessServices script(ScriptedSnapshot::Of({starting}));
    RefreshProcessTable();
    ASSERT_EQ("", CellText(0, kColumnPath));

    starting.modulePath = "C:\\now\\new.exe";
    script.Script(ScriptedSnapshot::FailsPartway({starting, Scripted(44, 4, "b.exe")}, 1, ERROR_ACCESS_DENIED));
    RefreshProcessTable();
    EXPECT_EQ("C:\\now\\new.exe", CellText(0, kColumnPath));
}


// A name longer than the record's array is read whole from the image, under
// the handle its time is read on: the image's path comes with it, and the row
// shows it though the time cannot be read when the row is first painted.
TEST_F(CachedPaths, LongNameRowShowsTheImagePathReadWithItsTime)
{
    const std::string name = std::string(300, 'n') + ".exe";
    ScriptedProcess longName = Scripted(40, 4, name);
    longName.imagePath = "C:\\Tools\\" + name;
    longName.created = 132500000000000000ull;
    ScriptedProcessServices script(ScriptedSnapshot::Of({longName}));
    RefreshProcessTable();

    longName.created = kUnknownCreationTime; // its time cannot be read from now on
    script.Script(ScriptedSnapshot::Of({longName}));
    EXPECT_EQ("C:\\Tools\\" + name, CellText(0, kColumnPath, 4096));
}

} // namespace
