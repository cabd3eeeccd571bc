#include "process/cell_text.h"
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

// Refreshes that get no rows leave the list's highlight where it was, or make
// the list drop it with its rows; the next refresh with rows puts it on the
// process it was on, whether or not that process moved meanwhile.
TEST_F(Selection, SurvivesRefreshesWithoutRows)
{
    struct Case {
        ScriptedSnapshot failure;
        bool aboveLeaves;
        const char *what;
    };
    const Case cases[] = {
        {ScriptedSnapshot::CannotTake(), true, "no snapshot, then the row above goes"},
        {ScriptedSnapshot::FirstFails(ERROR_ACCESS_DENIED), true, "a walk that cannot start, then the row above goes"},
        {ScriptedSnapshot::CannotTake(), false, "no snapshot, then the same rows"},
        {ScriptedSnapshot::FirstFails(ERROR_ACCESS_DENIED), false, "a walk that cannot start, then the same rows"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess chosen;
        ChildProcess below;
        ASSERT_TRUE(chosen.StartIdle());
        ASSERT_TRUE(below.StartIdle());
        std::vector<ScriptedProcess> rows = {
            Scripted(kNoSuchProcess, 4, "above.exe"),
            Scripted(chosen.pid(), 4, "idle_child.exe"),
            Scripted(below.pid(), 4, "idle_child.exe"),
        };
        ScriptedProcessServices script(ScriptedSnapshot::Of(rows));
        RefreshProcessTable();
        SelectRows({1});

        MessageBoxWatcher boxes;
        script.Script(c.failure);
        RefreshProcessTable();
        RefreshProcessTable();
        if (c.aboveLeaves)
            rows.erase(rows.begin());
        script.Script(ScriptedSnapshot::Of(rows));
        RefreshProcessTable();

        int chosenRow = c.aboveLeaves ? 0 : 1;
        EXPECT_EQ(std::vector<int>{chosenRow}, SelectedRows());
        EXPECT_EQ(chosenRow, FocusedRow());
        EndSelectedProcess();
        EXPECT_TRUE(chosen.WaitForExit(5000));
        EXPECT_TRUE(below.IsRunning()) << "the process that moved into the old row is not the one chosen";
    }
}

// A walk that fails partway is no list of the system: the rows and the
// highlight of the last complete walk stand until a walk completes, and no box
// opens (the box is for a walk that cannot start).
TEST_F(Selection, WalkFailingPartwayLeavesRowsAndHighlight)
{
    struct Case {
        size_t delivered;
        DWORD error;
        const char *what;
    };
    const Case cases[] = {
        {1, ERROR_NOT_ENOUGH_MEMORY, "after the first record, above the highlighted row"},
        {2, ERROR_INVALID_HANDLE, "after the highlighted row"},
        {5, ERROR_GEN_FAILURE, "after every record, with another error than the end's"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess chosen;
        ChildProcess below;
        ASSERT_TRUE(chosen.StartIdle());
        ASSERT_TRUE(below.StartIdle());
        std::vector<ScriptedProcess> rows = {
            Scripted(kNoSuchProcess, 4, "above.exe"),
            Scripted(chosen.pid(), 4, "idle_child.exe"),
            Scripted(below.pid(), 4, "idle_child.exe"),
            Scripted(kNoSuchProcess + 4, 4, "last.exe"),
        };
        ScriptedProcessServices script(ScriptedSnapshot::Of(rows));
        RefreshProcessTable();
        SelectRows({1});
        std::vector<std::string> shown;
        for (int row = 0; row < 4; ++row)
            shown.push_back(CellText(row, kColumnImageName) + " " + CellText(row, kColumnProcessId));

        MessageBoxWatcher boxes;
        std::vector<ScriptedProcess> failing = rows;
        failing.push_back(Scripted(kNoSuchProcess + 8, 4, "new.exe"));
        script.Script(ScriptedSnapshot::FailsPartway(failing, c.delivered, c.error));
        RefreshProcessTable();
        RefreshProcessTable();

        EXPECT_TRUE(boxes.seen().empty()) << boxes.Describe();
        EXPECT_EQ(4, ItemCount());
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(shown[row], CellText(row, kColumnImageName) + " " + CellText(row, kColumnProcessId));
        EXPECT_EQ(std::vector<int>{1}, SelectedRows());
        EXPECT_EQ(1, FocusedRow());
        EXPECT_EQ(0, script.handlesOpen());

        // The next complete walk follows the process.
        rows.erase(rows.begin());
        script.Script(ScriptedSnapshot::Of(rows));
        RefreshProcessTable();
        EXPECT_EQ(std::vector<int>{0}, SelectedRows());
        EndSelectedProcess();
        EXPECT_TRUE(chosen.WaitForExit(5000));
        EXPECT_TRUE(below.IsRunning());
    }
}

// While the failure box is open, a refresh nested in its loop places the
// highlight on the rows it gets, and what the user highlights after that is
// what End Process ends once the box is gone.
TEST_F(Selection, UsersChoiceInTheBoxStands)
{
    StartChildrenInListOrder(3);
    std::vector<ScriptedProcess> rows = {Scripted(kNoSuchProcess, 4, "above.exe")};
    for (int i = 0; i < 3; ++i)
        rows.push_back(Scripted(child(i).pid(), 4, "idle_child.exe"));
    ScriptedProcessServices script(ScriptedSnapshot::Of(rows));
    RefreshProcessTable();
    SelectRows({1});

    MessageBoxWatcher boxes;
    std::vector<int> placedInTheBox;
    boxes.OnOpen([&](HWND box) {
        rows.erase(rows.begin());
        script.Script(ScriptedSnapshot::Of(rows));
        RefreshProcessTable(); // a timer tick inside the box's modal loop
        placedInTheBox = SelectedRows();
        SelectRows({2});
        MessageBoxWatcher::PressOk(box);
    });
    script.Script(ScriptedSnapshot::FirstFails(ERROR_ACCESS_DENIED));
    RefreshProcessTable();

    ASSERT_EQ(1u, boxes.seen().size()) << boxes.Describe();
    EXPECT_EQ(std::vector<int>{0}, placedInTheBox) << "the nested refresh follows the process, not the row";
    EXPECT_EQ(std::vector<int>{2}, SelectedRows()) << "no older highlight on top of the user's";
    EndSelectedProcess();
    EXPECT_TRUE(child(2).WaitForExit(5000));
    EXPECT_TRUE(child(0).IsRunning());
    EXPECT_TRUE(child(1).IsRunning());
}

// A watchdog that restarts its worker: the newcomer has the old one's
// identifier, parent and name, and only its creation time differs.
TEST_F(Selection, RestartedWorkerDoesNotInheritIt)
{
    ChildProcess newcomer;
    ASSERT_TRUE(newcomer.StartIdle());
    ScriptedProcess worker = Scripted(newcomer.pid(), 4, "idle_child.exe");
    worker.created = RealCreationTime(newcomer.pid()) - 10000000; // the old worker, a second older
    ScriptedProcessServices script(ScriptedSnapshot::Of({Scripted(kNoSuchProcess, 4, "first.exe"), worker}));
    RefreshProcessTable();
    SelectRows({1});

    worker.created = kUnknownCreationTime; // from now on the real child answers under the identifier
    script.Script(ScriptedSnapshot::Of({Scripted(kNoSuchProcess, 4, "first.exe"), worker}));
    RefreshProcessTable();

    EXPECT_TRUE(SelectedRows().empty());
    EndSelectedProcess();
    EXPECT_TRUE(newcomer.IsRunning());
    EXPECT_TRUE(script.endRequests().empty());
    EXPECT_EQ(0, script.handlesOpen());
}

} // namespace
