#include "process/end_process.h"
#include "tests/support/child_process.h"
#include "tests/support/process_list_fixture.h"
#include "tests/support/scripted_processes.h"

namespace {

using EndProcess = ProcessList;

TEST_F(EndProcess, NoSelectionEndsNothingThenRefreshes)
{
    StartChildrenInListOrder(3);
    // Gone from the system but still in the table: the refresh must drop it.
    child(2).Terminate();
    ASSERT_TRUE(SelectedRows().empty());

    DWORD start = GetTickCount();
    EndSelectedProcess();
    DWORD elapsed = GetTickCount() - start;

    EXPECT_GE(elapsed, 90u) << "the pause comes before the refresh";
    EXPECT_TRUE(child(0).IsRunning());
    EXPECT_TRUE(child(1).IsRunning());
    EXPECT_EQ(-1, RowOf(child(2).pid()));
    EXPECT_EQ(static_cast<int>(ProcessTable.size()), ItemCount());
}

TEST_F(EndProcess, SelectedChildLeavesTheSystem)
{
    StartChildrenInListOrder(2);
    SelectRows({RowOf(child(0).pid())});

    EndSelectedProcess();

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

    EndSelectedProcess();

    EXPECT_TRUE(third.WaitForExit(5000));
    EXPECT_TRUE(fifth.IsRunning());
}

TEST_F(EndProcess, RowBeyondTheTableEndsNothing)
{
    StartChildrenInListOrder(2);
    int rows = static_cast<int>(ProcessTable.size());
    // The list can show more rows than the table holds after a failed snapshot.
    SendMessageA(list_, LVM_SETITEMCOUNT, rows + 5, 0);
    SelectRows({rows + 2});

    DWORD start = GetTickCount();
    EndSelectedProcess();
    EXPECT_GE(GetTickCount() - start, 90u);

    EXPECT_TRUE(child(0).IsRunning());
    EXPECT_TRUE(child(1).IsRunning());
    EXPECT_EQ(static_cast<int>(ProcessTable.size()), ItemCount()) << "the refresh still follows";
}

TEST_F(EndProcess, NoListViewEndsNothing)
{
    StartChildrenInListOrder(1);
    ShellState.listView = nullptr;
    EndSelectedProcess();
    EXPECT_TRUE(child(0).IsRunning());
}

} // namespace
