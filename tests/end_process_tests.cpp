#include "process/end_process.h"
#include "tests/support/child_process.h"
#include "tests/support/process_list_fixture.h"
#include "tests/support/scripted_processes.h"

#include <algorithm>
#include <memory>

namespace {

// Identifiers no process has, so a scripted row never names a real process.
const DWORD kNoSuchProcess = 0x7FFFFF00;

bool IsRunning(const ChildProcess &child)
{
    return WaitForSingleObject(child.handle(), 0) == WAIT_TIMEOUT;
}

class EndProcessTest : public ProcessListTest {
protected:
    // Starts children and orders them by where they stand in a fresh table.
    void StartChildrenInListOrder(int count)
    {
        for (int i = 0; i < count; ++i) {
            children_.push_back(std::make_unique<ChildProcess>());
            ASSERT_TRUE(children_.back()->StartIdle());
        }
        RefreshProcessTable();
        std::sort(children_.begin(), children_.end(),
                  [](const std::unique_ptr<ChildProcess> &a, const std::unique_ptr<ChildProcess> &b) {
                      return RowOf(a->pid()) < RowOf(b->pid());
                  });
        for (const auto &child : children_)
            ASSERT_GE(RowOf(child->pid()), 0);
    }

    ChildProcess &child(int i) { return *children_[i]; }

    std::vector<std::unique_ptr<ChildProcess>> children_;
};

TEST_F(EndProcessTest, NoSelectionEndsNothingAndRefreshesAfterThePause)
{
    StartChildrenInListOrder(3);
    // Gone from the system but still in the table: the refresh must drop it.
    child(2).Terminate();
    ASSERT_TRUE(SelectedRows().empty());

    DWORD start = GetTickCount();
    EndSelectedProcess();
    DWORD elapsed = GetTickCount() - start;

    EXPECT_GE(elapsed, 90u) << "the pause comes before the refresh";
    EXPECT_TRUE(IsRunning(child(0)));
    EXPECT_TRUE(IsRunning(child(1)));
    EXPECT_EQ(-1, RowOf(child(2).pid()));
    EXPECT_EQ(static_cast<int>(ProcessTable.size()), ItemCount());
}

TEST_F(EndProcessTest, SelectedChildReallyLeavesTheSystem)
{
    StartChildrenInListOrder(2);
    SelectRows({RowOf(child(0).pid())});

    EndSelectedProcess();

    ASSERT_TRUE(child(0).WaitForExit(5000));
    EXPECT_EQ(1u, child(0).ExitCode());
    EXPECT_TRUE(IsRunning(child(1)));
    RefreshProcessTable();
    EXPECT_EQ(-1, RowOf(child(0).pid()));
}

TEST_F(EndProcessTest, OfRowsThreeAndFiveOnlyRowThreeEnds)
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
    EXPECT_TRUE(IsRunning(fifth));
}

TEST_F(EndProcessTest, SelectionBeyondTheTableEndsNothing)
{
    StartChildrenInListOrder(2);
    int rows = static_cast<int>(ProcessTable.size());
    // The list can show more rows than the table holds after a failed snapshot.
    SendMessageA(list_, LVM_SETITEMCOUNT, rows + 5, 0);
    SelectRows({rows + 2});

    DWORD start = GetTickCount();
    EndSelectedProcess();
    EXPECT_GE(GetTickCount() - start, 90u);

    EXPECT_TRUE(IsRunning(child(0)));
    EXPECT_TRUE(IsRunning(child(1)));
    EXPECT_EQ(static_cast<int>(ProcessTable.size()), ItemCount()) << "the refresh still follows";
}

TEST_F(EndProcessTest, NoListViewEndsNothing)
{
    StartChildrenInListOrder(1);
    ShellState.listView = nullptr;
    EndSelectedProcess();
    EXPECT_TRUE(IsRunning(child(0)));
}

TEST_F(EndProcessTest, SelectionFollowsItsProcessWhenRowsAboveVanish)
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
    EXPECT_TRUE(IsRunning(below)) << "the process that moved into the old row is not the one chosen";
}

TEST_F(EndProcessTest, SeveralSelectedProcessesKeepTheirSelectionAcrossARefresh)
{
    StartChildrenInListOrder(4);
    SelectRows({RowOf(child(1).pid()), RowOf(child(3).pid())});

    child(0).Terminate();
    RefreshProcessTable();

    EXPECT_EQ((std::vector<int>{RowOf(child(1).pid()), RowOf(child(3).pid())}), SelectedRows());
}

TEST_F(EndProcessTest, SelectedProcessThatLeftLeavesNoSelection)
{
    StartChildrenInListOrder(3);
    SelectRows({RowOf(child(1).pid())});

    child(1).Terminate();
    RefreshProcessTable();

    EXPECT_TRUE(SelectedRows().empty()) << "the row that moved up is not selected in its place";
    EndSelectedProcess();
    EXPECT_TRUE(IsRunning(child(0)));
    EXPECT_TRUE(IsRunning(child(2)));
}

TEST_F(EndProcessTest, ReusedIdentifierDoesNotInheritTheSelection)
{
    ScriptedProcessServices script(ScriptedSnapshot::Of({
        Scripted(kNoSuchProcess, 4, "first.exe"),
        Scripted(kNoSuchProcess + 4, 4, "old.exe"),
    }));
    RefreshProcessTable();
    SelectRows({1});

    script.Script(ScriptedSnapshot::Of({
        Scripted(kNoSuchProcess + 4, 4, "new.exe"),
        Scripted(kNoSuchProcess, 4, "first.exe"),
    }));
    RefreshProcessTable();

    EXPECT_TRUE(SelectedRows().empty());
}

} // namespace
