#include "process/cell_text.h"
#include "process/end_process.h"
#include "process/refresh.h"
#include "tests/support/child_process.h"
#include "tests/support/list_access.h"
#include "tests/support/message_pump.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/message_box_watcher.h"
#include "tests/support/process_list_fixture.h"
#include "tests/support/scripted_processes.h"
#include "ui/processes_page.h"
#include "ui/window_system.h"

#include <string>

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

    EndSelectedProcess(GetTickCount());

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
    EndSelectedProcess(GetTickCount());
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
        EndSelectedProcess(GetTickCount());
        EXPECT_TRUE(chosen.WaitForExit(5000));
        EXPECT_TRUE(below.IsRunning()) << "the process that moved into the old row is not the one chosen";
    }
}

// A walk that fails partway is no list of the system: the rows and the
// highlight of the last complete walk stand until a walk completes, and no box
// opens (the box is for a walk that cannot start).
TEST_F(Selection, PartwayFailureLeavesAll)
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
        EndSelectedProcess(GetTickCount());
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
    EndSelectedProcess(GetTickCount());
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
    EndSelectedProcess(GetTickCount());
    EXPECT_TRUE(newcomer.IsRunning());
    EXPECT_TRUE(script.endRequests().empty());
    EXPECT_EQ(0, script.handlesOpen());
}

// The program's own window and page, so the list's notifications and input
// reach the program as a user's do; refreshes come when the test says.
class ShownSelection : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        KillTimer(ShellState.page, kRefreshTimerId);
        list_ = ShellState.listView;
        SetFocus(list_);
    }

    std::vector<std::string> SelectedNames() const
    {
        std::vector<std::string> names;
        for (int row : SelectedListRows(list_)) {
            const PROCESSENTRY32 *shown = ProcessTable.RowAt(row);
            names.push_back(shown ? shown->szExeFile : "(no row)");
        }
        return names;
    }

    static int RowNamed(const std::string &name)
    {
        int row = 0;
        for (const PROCESSENTRY32 &listed : ProcessTable) {
            if (name == listed.szExeFile)
                return row;
            ++row;
        }
        return -1;
    }

    HWND list_ = nullptr;
};

// The anchor of a Shift range is a process too: the user starts a range at
// p5, rows above it go, and the range goes on from p5.
TEST_F(ShownSelection, ShiftRangeKeepsAnchor)
{
    const UINT kShiftClickOnP8 = 0;
    struct Case {
        const char *ends;
        UINT key;
        std::vector<std::string> selected;
        const char *what;
    };
    const Case cases[] = {
        {"p0.exe", VK_DOWN, {"p5.exe", "p6.exe", "p7.exe"}, "Shift+Down grows the range from p5"},
        {"p0.exe", VK_UP, {"p5.exe"}, "Shift+Up shrinks it back to p5"},
        {"p0.exe", kShiftClickOnP8, {"p5.exe", "p6.exe", "p7.exe", "p8.exe"}, "Shift+click reaches from p5 to p8"},
        {"p5.exe", 0, {"p6.exe"}, "the anchor's own process ends: no anchor"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResetProcessMonitor();
        ScriptedSnapshot rows = ScriptedSnapshot::Distinct(11);
        ScriptedProcessServices script(rows);
        RefreshProcessTable();
        SelectListRows(list_, {});
        ClickListRow(list_, 5);
        PressListKey(list_, VK_DOWN, kShift);
        ASSERT_EQ((std::vector<std::string>{"p5.exe", "p6.exe"}), SelectedNames());
        ASSERT_EQ(5, ListSelectionMark(list_));

        rows.records.erase(rows.records.begin() + RowNamed(c.ends));
        script.Script(rows);
        RefreshProcessTable();
        EXPECT_EQ(RowNamed("p5.exe"), ListSelectionMark(list_));
        if (RowNamed("p5.exe") < 0) {
            EXPECT_EQ(c.selected, SelectedNames());
            continue;
        }
        if (c.key == kShiftClickOnP8)
            ClickListRow(list_, RowNamed("p8.exe"), kShift);
        else
            PressListKey(list_, c.key, kShift);
        EXPECT_EQ(c.selected, SelectedNames());
    }
}

// While a failed snapshot leaves the rows blank, the highlight stands for the
// processes it stood on until the user changes which rows are highlighted;
// moving the focus alone changes nothing of it.
TEST_F(ShownSelection, BlankRowsVoidedByChange)
{
    struct Case {
        unsigned held;
        bool rowsReturn;
        bool chosenEnds;
        const char *what;
    };
    const Case cases[] = {
        {kControl, false, true, "Ctrl+Down moves the focus alone; End Process over blank rows"},
        {kControl, true, true, "Ctrl+Down moves the focus alone; End Process once the rows are back"},
        {kNoKeys, false, false, "Down moves the highlight onto a blank row"},
        {kNoKeys, true, false, "Down moves the highlight onto a blank row; the rows come back"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResetProcessMonitor();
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
        SelectListRows(list_, {});
        ClickListRow(list_, 1);

        script.Script(ScriptedSnapshot::CannotTake());
        RefreshProcessTable();
        PressListKey(list_, VK_DOWN, c.held);
        ASSERT_EQ(2, FocusedListRow(list_));
        ASSERT_EQ(c.held == kControl ? std::vector<int>{1} : std::vector<int>{2}, SelectedListRows(list_));
        if (c.rowsReturn) {
            script.Script(ScriptedSnapshot::Of(rows));
            RefreshProcessTable();
        }

        EndSelectedProcess(GetTickCount());
        if (c.chosenEnds)
            EXPECT_TRUE(chosen.WaitForExit(5000));
        else
            EXPECT_TRUE(chosen.IsRunning());
        EXPECT_TRUE(below.IsRunning()) << "a blank row stands for no process";
    }
}

// A click aimed at a row while the rows move (during End Process's pause, or
// during a refresh) reaches the program after they moved: it selects the
// process that was drawn where the user clicked, not the one there now.
TEST_F(ShownSelection, BusyClickLandsOnDrawn)
{
    struct Case {
        bool byEndProcess;
        const char *what;
    };
    const Case cases[] = {
        {true, "clicked during End Process's pause"},
        {false, "clicked during a refresh"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResetProcessMonitor();
        ChildProcess x, y, z, w;
        std::vector<ScriptedProcess> rows;
        for (ChildProcess *child : {&x, &y, &z, &w}) {
            ASSERT_TRUE(child->StartIdle());
            rows.push_back(Scripted(child->pid(), 4, "idle_child.exe"));
        }
        ScriptedProcessServices script(ScriptedSnapshot::Of(rows));
        RefreshProcessTable();
        SelectListRows(list_, {0});
        UpdateWindow(list_);

        // x goes; y is drawn on row 1 when the user clicks there.
        rows.erase(rows.begin());
        script.Script(ScriptedSnapshot::Of(rows));
        // The rows move some milliseconds after the press, as a real walk takes.
        auto clickOnY = [this] {
            PostListClick(list_, 1);
            Sleep(20);
        };
        if (c.byEndProcess) {
            script.OnNextPause(clickOnY);
            SendMessageA(ShellState.button, BM_CLICK, 0, 0);
            ASSERT_TRUE(x.WaitForExit(5000));
        } else {
            script.OnNextSnapshot(clickOnY);
            RefreshProcessTable();
        }
        PumpMessages(50);

        EXPECT_EQ(std::vector<int>{ProcessTable.PositionOf(y.pid())}, SelectedListRows(list_));
        EndSelectedProcess(GetTickCount());
        EXPECT_TRUE(y.WaitForExit(5000));
        EXPECT_TRUE(z.IsRunning()) << "the process that moved under the pointer is not the one clicked";
        EXPECT_TRUE(w.IsRunning());
    }
}

// A plain press on a highlighted row leaves the highlight to its release,
// which highlights the pressed row alone. With a refresh between them that
// moves the rows, the click completes on the process pressed, wherever it
// stands now, whether the release was made before the repaint or after it.
TEST_F(ShownSelection, ReleaseFollowsPressedProcess)
{
    struct Case {
        bool releasedDuringRefresh;
        const char *what;
    };
    const Case cases[] = {
        {true, "released during the refresh"},
        {false, "released after the refresh"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResetProcessMonitor();
        ChildProcess x, y, z, w;
        std::vector<ScriptedProcess> rows;
        for (ChildProcess *child : {&x, &y, &z, &w}) {
            ASSERT_TRUE(child->StartIdle());
            rows.push_back(Scripted(child->pid(), 4, "idle_child.exe"));
        }
        ScriptedProcessServices script(ScriptedSnapshot::Of(rows));
        RefreshProcessTable();
        SelectListRows(list_, {1, 2});
        UpdateWindow(list_);
        RECT cell = {};
        cell.left = LVIR_LABEL;
        SendMessageA(list_, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&cell));
        LPARAM onRow1 = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);

        // The press on y reaches the list; then x goes, and y moves up to row 0
        // and z to row 1, under the pointer, before the release.
        {
            HeldButton held(list_, onRow1);
            PostMessageA(list_, WM_LBUTTONDOWN, MK_LBUTTON, onRow1);
            PumpMessages(20);
            rows.erase(rows.begin());
            script.Script(ScriptedSnapshot::Of(rows));
            HWND list = list_;
            auto release = [list, onRow1] { PostMessageA(list, WM_LBUTTONUP, 0, onRow1); };
            if (c.releasedDuringRefresh)
                script.OnNextSnapshot([&release] {
                    release();
                    Sleep(20);
                });
            RefreshProcessTable();
            if (!c.releasedDuringRefresh)
                release();
            PumpMessages(50);
        }

        EXPECT_EQ(std::vector<int>{ProcessTable.PositionOf(y.pid())}, SelectedListRows(list_));
        EndSelectedProcess(GetTickCount());
        EXPECT_TRUE(y.WaitForExit(5000));
        EXPECT_TRUE(z.IsRunning()) << "the process that moved under the pointer is not the one pressed";
    }
}

// With a refresh between press and release that gets no rows, the list
// completes the click on the pressed row, which shows nothing by then: the
// highlight stands for the process that was drawn there, and the next refresh
// puts it on that process wherever it stands.
TEST_F(ShownSelection, ReleaseOverBlankRowsKeepsPressedProcess)
{
    ChildProcess x, y, z, w;
    std::vector<ScriptedProcess> rows;
    for (ChildProcess *child : {&x, &y, &z, &w}) {
        ASSERT_TRUE(child->StartIdle());
        rows.push_back(Scripted(child->pid(), 4, "idle_child.exe"));
    }
    ScriptedProcessServices script(ScriptedSnapshot::Of(rows));
    RefreshProcessTable();
    SelectListRows(list_, {1, 2});
    UpdateWindow(list_);
    RECT cell = {};
    cell.left = LVIR_LABEL;
    SendMessageA(list_, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&cell));
    LPARAM onRow1 = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);

    {
        HeldButton held(list_, onRow1);
        PostMessageA(list_, WM_LBUTTONDOWN, MK_LBUTTON, onRow1);
        PumpMessages(20);
        script.Script(ScriptedSnapshot::CannotTake());
        RefreshProcessTable();
        ASSERT_TRUE(ProcessTable.empty()) << "the rows show nothing at the release";
        PostMessageA(list_, WM_LBUTTONUP, 0, onRow1);
        PumpMessages(50);
    }
    ASSERT_EQ(std::vector<int>{1}, SelectedListRows(list_));
    // x goes: y moves up to row 0, z to row 1.
    rows.erase(rows.begin());
    script.Script(ScriptedSnapshot::Of(rows));
    RefreshProcessTable();

    EXPECT_EQ(std::vector<int>{ProcessTable.PositionOf(y.pid())}, SelectedListRows(list_));
    EndSelectedProcess(GetTickCount());
    EXPECT_TRUE(y.WaitForExit(5000));
    EXPECT_TRUE(z.IsRunning()) << "the process that moved under the pointer is not the one pressed";
}

// A press sent to the list rather than posted (an automation client's, a
// test's) is made as it arrives: its GetMessageTime belongs to whatever came
// from the queue last, maybe before the rows moved, which would aim it at
// what was drawn then.
TEST_F(ShownSelection, SentClickIsMadeNow)
{
    ShellState.postedNotifyFilter = InstallPostedNotifyFilter();
    ChildProcess x, y, z, w;
    std::vector<ScriptedProcess> rows;
    for (ChildProcess *child : {&x, &y, &z, &w}) {
        ASSERT_TRUE(child->StartIdle());
        rows.push_back(Scripted(child->pid(), 4, "idle_child.exe"));
    }
    ScriptedProcessServices script(ScriptedSnapshot::Of(rows));
    RefreshProcessTable();
    UpdateWindow(list_);
    RECT cell = {};
    cell.left = LVIR_LABEL;
    SendMessageA(list_, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&cell));
    LPARAM onRow1 = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    // The last message from the queue comes before the rows move.
    PostMessageA(list_, WM_NULL, 0, 0);
    PumpMessages(20);
    rows.erase(rows.begin());
    script.Script(ScriptedSnapshot::Of(rows));
    RefreshProcessTable();

    SendMessageA(list_, WM_LBUTTONDOWN, MK_LBUTTON, onRow1);
    SendMessageA(list_, WM_LBUTTONUP, 0, onRow1);

    EXPECT_EQ(std::vector<int>{ProcessTable.PositionOf(z.pid())}, SelectedListRows(list_))
        << "the click made now went to the row drawn before the move";
}

// A click sent to End Process (an automation client's BM_CLICK) is made as it
// arrives, even where the last message from the queue was the pointer moving
// over the button: a move completes no click, and its time, from before the
// rows changed, would aim the click at the process highlighted then.
TEST_F(ShownSelection, SentButtonClickAfterAPointerMoveIsMadeNow)
{
    ShellState.postedNotifyFilter = InstallPostedNotifyFilter();
    ChildProcess p, q;
    ASSERT_TRUE(p.StartIdle());
    ASSERT_TRUE(q.StartIdle());
    std::vector<ScriptedProcess> rows = {Scripted(p.pid(), 4, "idle_child.exe"),
                                         Scripted(q.pid(), 4, "idle_child.exe")};
    ScriptedProcessServices script(ScriptedSnapshot::Of(rows));
    RefreshProcessTable();
    SelectListRows(list_, {0});
    UpdateWindow(list_);
    TakePointerMoveOver(ShellState.button);
    // p leaves the list, and the highlight with it.
    script.Script(ScriptedSnapshot::Of({rows[1]}));
    RefreshProcessTable();
    ASSERT_TRUE(SelectedListRows(list_).empty());

    SendMessageA(ShellState.button, BM_CLICK, 0, 0);

    EXPECT_TRUE(p.IsRunning()) << "the click made now was aimed at the process highlighted before the pointer moved";
    EXPECT_TRUE(q.IsRunning());
}

// A record may hold no name at all; its row shows the whole one read from
// the process's image. When its identifier passes to another program, the
// highlight that lands on the row stands for no process of that program.
TEST_F(ShownSelection, NamelessRowKeepsItsProgram)
{
    ChildProcess newcomer;
    ASSERT_TRUE(newcomer.StartIdle());
    ScriptedProcess listed = Scripted(newcomer.pid(), 4, "");
    listed.created = RealCreationTime(newcomer.pid()) - 10000000; // a second earlier
    listed.imagePath = "C:\\Tools\\first.exe";
    ScriptedProcessServices script(ScriptedSnapshot::Of({Scripted(kNoSuchProcess, 4, "a.exe"), listed}));
    RefreshProcessTable();
    ASSERT_STREQ("first.exe", ProcessTable.NameAt(1));

    // Another program under the row's identifier, created since.
    ScriptedProcess other = listed;
    other.created = kUnknownCreationTime;
    other.imagePath = "C:\\Tools\\other.exe";
    script.Script(ScriptedSnapshot::Of({Scripted(kNoSuchProcess, 4, "a.exe"), other}));
    ClickListRow(list_, 1);
    ASSERT_EQ(std::vector<int>{1}, SelectedListRows(list_));
    EndSelectedProcess(GetTickCount());

    EXPECT_TRUE(newcomer.IsRunning()) << "another program under the row's identifier was ended";
}

// A second click on End Process made during its pause is aimed at what was
// drawn when it was made, as a click on the list is: at the process the first
// click ended, not at the one first highlighted once the refresh is done.
TEST_F(ShownSelection, DoubleEndProcessEndsOne)
{
    // Delete on the list does what the button does, aimed the same way.
    enum class Input { kButton, kDeleteKey };
    const struct {
        Input input;
        const char *what;
    } cases[] = {{Input::kButton, "a second click on End Process"}, {Input::kDeleteKey, "a second press of Delete"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ResetProcessMonitor();
        ChildProcess p, q;
        ASSERT_TRUE(p.StartIdle());
        ASSERT_TRUE(q.StartIdle());
        std::vector<ScriptedProcess> rows = {Scripted(p.pid(), 4, "idle_child.exe"),
                                             Scripted(q.pid(), 4, "idle_child.exe")};
        ScriptedProcessServices script(ScriptedSnapshot::Of(rows));
        RefreshProcessTable();
        SelectListRows(list_, {0, 1});
        UpdateWindow(list_);

        HWND button = ShellState.button;
        HWND list = list_;
        RECT face = {};
        GetClientRect(button, &face);
        LPARAM middle = MAKELPARAM(face.right / 2, face.bottom / 2);
        Input input = c.input;
        auto press = [button, list, middle, input] {
            if (input == Input::kButton) {
                PostMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, middle);
                PostMessageA(button, WM_LBUTTONUP, 0, middle);
            } else {
                // A fresh press: repeat count 1, the key up before it.
                PostMessageA(list, WM_KEYDOWN, VK_DELETE, 1);
                PostMessageA(list, WM_KEYUP, VK_DELETE, 0xC0000001u);
            }
        };
        rows.erase(rows.begin());
        script.Script(ScriptedSnapshot::Of(rows));
        script.OnNextPause([&press] {
            press();
            Sleep(20);
        });
        press();
        PumpMessages(300);

        EXPECT_TRUE(p.WaitForExit(5000));
        EXPECT_TRUE(q.IsRunning()) << "the second input ended the process highlighted after it was made";
    }
}

// A click on a process that the refresh running meanwhile finds gone lands
// on nothing, as a click below the rows does: the rows highlighted before it
// no longer stand, whether the clicked row was among them or not.
TEST_F(ShownSelection, BusyClickOnGoneHitsNothing)
{
    struct Case {
        std::vector<int> highlighted;
        const char *what;
    };
    const Case cases[] = {
        {{1, 2, 3}, "the clicked row among the highlighted ones"},
        {{2, 3}, "the clicked row not highlighted"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResetProcessMonitor();
        ChildProcess x, y, z, w;
        std::vector<ScriptedProcess> rows;
        for (ChildProcess *child : {&x, &y, &z, &w}) {
            ASSERT_TRUE(child->StartIdle());
            rows.push_back(Scripted(child->pid(), 4, "idle_child.exe"));
        }
        ScriptedProcessServices script(ScriptedSnapshot::Of(rows));
        RefreshProcessTable();
        SelectListRows(list_, c.highlighted);
        UpdateWindow(list_);

        // y is drawn on row 1 when the user clicks there, and the refresh
        // then finds it gone; z moves up under the pointer.
        rows.erase(rows.begin() + 1);
        script.Script(ScriptedSnapshot::Of(rows));
        script.OnNextSnapshot([this] {
            PostListClick(list_, 1);
            Sleep(20);
        });
        RefreshProcessTable();
        PumpMessages(50);

        EXPECT_EQ(std::vector<int>{}, SelectedListRows(list_));
        EndSelectedProcess(GetTickCount());
        for (ChildProcess *child : {&x, &z, &w})
            EXPECT_TRUE(child->IsRunning()) << "End Process ended a row the click took the highlight from";
    }
}

} // namespace
