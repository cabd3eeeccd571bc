#include "process/cell_text.h"
#include "tests/support/process_list_fixture.h"
#include "tests/support/scripted_processes.h"

#include <string>
#include <vector>

namespace {

using CachedPaths = ProcessList;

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
    std::vector<ScriptedProcess> rows;
    for (int i = 0; i < 200; ++i) {
        std::string name = "p" + std::to_string(i) + ".exe";
        rows.push_back(WithPath(1000 + 4 * static_cast<DWORD>(i), name, "C:\\" + name));
    }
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
    EXPECT_EQ("", CellText(late, kColumnPath)) << "out of view: not tried";
    EXPECT_EQ(8, script.moduleSnapshotsTaken());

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

} // namespace
