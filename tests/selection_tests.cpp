#include "process/end_process.h"
#include "tests/support/child_process.h"
#include "tests/support/message_box_watcher.h"
#include "tests/support/process_list_fixture.h"
#include "tests/support/scripted_processes.h"

namespace {

using Selection = ProcessList;

TEST_F(Selection, FollowsItsProcessWhenRowsAboveGo)
{
    StartChildrenInListOrder(3);
    ChildProcess &above = child(0);
    ChildProcess &chosen = child(1);
    ChildProcess &below = child(2);
    SelectRows({RowOf(chosen.pid())});

    above.Terminate();
    RefreshProcessTable();
    ASSERT_EQ(-1, RowOf(above.pid()));
    EXPECT_EQ(std::vector<int>{RowOf(chosen.pid())}, SelectedRows());
    EXPECT_EQ(RowOf(chosen.pid()), FocusedRow());

    EndSelectedProcess();

    EXPECT_TRUE(chosen.WaitForExit(5000));
    EXPECT_TRUE(below.IsRunning()) << "the process that moved into the old row is not the one chosen";
}

TEST_F(Selection, SeveralRowsKeepTheirProcesses)
{
    StartChildrenInListOrder(4);
    SelectRows({RowOf(child(1).pid()), RowOf(child(3).pid())});

    child(0).Terminate();
    RefreshProcessTable();

    EXPECT_EQ((std::vector<int>{RowOf(child(1).pid()), RowOf(child(3).pid())}), SelectedRows());
}

TEST_F(Selection, ProcessThatLeftLeavesNone)
{
    StartChildrenInListOrder(3);
    SelectRows({RowOf(child(1).pid())});

    child(1).Terminate();
    RefreshProcessTable();

    EXPECT_TRUE(SelectedRows().empty()) << "the row that moved up is not selected in its place";
    EndSelectedProcess();
    EXPECT_TRUE(child(0).IsRunning());
    EXPECT_TRUE(child(2).IsRunning());
}

TEST_F(Selection, ReusedIdDoesNotInheritIt)
{
    struct Case {
        ScriptedProcess newcomer;
        const char *what;
    };
    const Case cases[] = {
        {Scripted(kNoSuchProcess + 4, 4, "new.exe"), "another program"},
        {Scripted(kNoSuchProcess + 4, 8, "old.exe"), "the same program, started by another"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedProcessServices script(ScriptedSnapshot::Of({
            Scripted(kNoSuchProcess, 4, "first.exe"),
            Scripted(kNoSuchProcess + 4, 4, "old.exe"),
        }));
        RefreshProcessTable();
        SelectRows({1});

        script.Script(ScriptedSnapshot::Of({c.newcomer, Scripted(kNoSuchProcess, 4, "first.exe")}));
        RefreshProcessTable();

        EXPECT_TRUE(SelectedRows().empty());
    }
}

// Refreshes that get no rows leave the list's highlight where it was; the next
// refresh with rows puts it on the process it was on, not on the row position.
TEST_F(Selection, SurvivesRefreshesWithoutRows)
{
    struct Case {
        ScriptedSnapshot failure;
        const char *what;
    };
    const Case cases[] = {
        {ScriptedSnapshot::CannotTake(), "no snapshot"},
        {ScriptedSnapshot::FirstFails(ERROR_ACCESS_DENIED), "a walk that cannot start"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess chosen;
        ChildProcess below;
        ASSERT_TRUE(chosen.StartIdle());
        ASSERT_TRUE(below.StartIdle());
        ScriptedProcessServices script(ScriptedSnapshot::Of({
            Scripted(kNoSuchProcess, 4, "above.exe"),
            Scripted(chosen.pid(), 4, "idle_child.exe"),
            Scripted(below.pid(), 4, "idle_child.exe"),
        }));
        RefreshProcessTable();
        SelectRows({1});

        MessageBoxWatcher boxes;
        script.Script(c.failure);
        RefreshProcessTable();
        RefreshProcessTable();
        // The process above leaves meanwhile.
        script.Script(ScriptedSnapshot::Of({
            Scripted(chosen.pid(), 4, "idle_child.exe"),
            Scripted(below.pid(), 4, "idle_child.exe"),
        }));
        RefreshProcessTable();

        EXPECT_EQ(std::vector<int>{0}, SelectedRows());
        EXPECT_EQ(0, FocusedRow());
        EndSelectedProcess();
        EXPECT_TRUE(chosen.WaitForExit(5000));
        EXPECT_TRUE(below.IsRunning()) << "the process that moved into the old row is not the one chosen";
    }
}

} // namespace
