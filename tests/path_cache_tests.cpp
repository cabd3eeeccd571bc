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
// Windows): after a few tries, a second apart, they are left alone.
TEST_F(CachedPaths, UnreadablePathIsTriedThreeTimes)
{
    ScriptedProcessServices script(ScriptedSnapshot::Of({Scripted(40, 4, "Registry")}));
    for (int refresh = 0; refresh < 6; ++refresh) {
        RefreshProcessTable();
        EXPECT_EQ("", CellText(0, kColumnPath));
    }
    EXPECT_EQ(3, script.moduleSnapshotsTaken());
    EXPECT_FALSE(ProcessTable.paths().AnyUnread());

    // Once gone from the table, a process under that identifier is tried again.
    script.Script(ScriptedSnapshot::Of({Scripted(44, 4, "other.exe")}));
    RefreshProcessTable();
    script.Script(ScriptedSnapshot::Of({WithPath(40, "Registry", "C:\\Windows\\Registry")}));
    RefreshProcessTable();
    EXPECT_EQ("C:\\Windows\\Registry", CellText(0, kColumnPath));
}

} // namespace
