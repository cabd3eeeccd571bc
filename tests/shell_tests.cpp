// The shell: start-up, the main window, the processes page on it, and the
// built program as a whole.
#include "app/startup.h"
#include "process/cell_text.h"
#include "process/end_process.h"
#include "ui/processes_page.h"
#include "ui/tab_strip.h"
#include "tests/support/child_process.h"
#include "tests/support/layout_compare.h"
#include "tests/support/list_access.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/process_snapshot.h"
#include "tests/support/process_windows.h"
#include "tests/support/scripted_processes.h"
#include "tests/support/text.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST_F(MainWindow, ClassAndWindowAreTheProgramsOwn)
{
    char text[64] = {};
    GetClassNameA(window_, text, sizeof text);
    EXPECT_STREQ("Ostrevane", text);
    GetWindowTextA(window_, text, sizeof text);
    EXPECT_STREQ("Ostrevane", text);

    EXPECT_EQ(static_cast<ULONG_PTR>(CS_DBLCLKS), GetClassLongPtrA(window_, GCL_STYLE));
    LOGBRUSH brush = {};
    auto background = reinterpret_cast<HBRUSH>(GetClassLongPtrA(window_, GCLP_HBRBACKGROUND));
    ASSERT_EQ(static_cast<int>(sizeof brush), GetObjectA(background, sizeof brush, &brush));
    EXPECT_EQ(static_cast<UINT>(BS_SOLID), brush.lbStyle);
    EXPECT_EQ(0x00D8E9ECu, brush.lbColor);
    EXPECT_NE(0u, GetClassLongPtrA(window_, GCLP_HICON));
    EXPECT_NE(0u, GetClassLongPtrA(window_, GCLP_HCURSOR));
}

TEST_F(MainWindow, Starts500By600WithNoMinimiseBox)
{
    SIZE client = ClientSize();
    EXPECT_EQ(500, client.cx);
    EXPECT_EQ(600, client.cy);

    auto style = static_cast<DWORD>(GetWindowLongPtrA(window_, GWL_STYLE));
    EXPECT_TRUE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(style & WS_THICKFRAME);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_CLIPCHILDREN);
    EXPECT_EQ(static_cast<DWORD>(WS_CAPTION), style & WS_CAPTION) << "an overlapped window gets a caption";
    EXPECT_TRUE(IsWindowVisible(window_));
}

TEST_F(MainWindow, EveryResizeRerunsTheLayout)
{
    ResizeClientTo(800, 400);
    const ShellLayout &layout = ShellState.layout;
    EXPECT_EQ(800, layout.clientWidth);
    EXPECT_EQ(400, layout.clientHeight);
    EXPECT_EQ(790, layout.tabStrip.width);
    EXPECT_EQ(685, layout.button.x);
    EXPECT_EQ(350, layout.button.y);

    ResizeClientTo(500, 600);
    EXPECT_EQ(500, layout.clientWidth);
    EXPECT_EQ(385, layout.button.x);
    EXPECT_EQ(550, layout.button.y);

    ShowWindow(window_, SW_MAXIMIZE);
    PumpMessages(30);
    SIZE client = ClientSize();
    EXPECT_EQ(client.cx, layout.clientWidth);
    EXPECT_EQ(client.cy, layout.clientHeight);
}

TEST_F(MainWindow, CreationFillsTheProcessTable)
{
    int ownRows = 0;
    for (const PROCESSENTRY32 &row : ProcessTable)
        ownRows += row.th32ProcessID == GetCurrentProcessId();
    EXPECT_EQ(1, ownRows);
}

TEST_F(MainWindow, CloseDestroysAndPostsQuitWith0)
{
    SendMessageA(window_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window_));
    window_ = nullptr;

    MSG message;
    bool quit = false;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quit = true;
            EXPECT_EQ(0u, message.wParam);
        }
    }
    EXPECT_TRUE(quit);
}

// Minimised, the program takes no snapshot; shown again, its first paint
// already shows what started meanwhile.
TEST_F(MainWindow, RestoredShowsANewChild)
{
    ShowWindow(window_, SW_MINIMIZE);
    PumpMessages(100);
    ASSERT_TRUE(IsIconic(window_));
    ChildProcess child;
    ASSERT_TRUE(child.StartIdle());

    PumpMessages(2500);
    EXPECT_LT(ProcessTable.PositionOf(child.pid()), 0) << "no refresh while minimised";
    EXPECT_FALSE(KillTimer(ShellState.page, kRefreshTimerId)) << "not even a timer that ticks";

    ShowWindow(window_, SW_RESTORE);
    // Before any message is dispatched, so before the list paints.
    EXPECT_GE(ProcessTable.PositionOf(child.pid()), 0);
    EXPECT_GE(ListRowShowing(ShellState.listView, child.pid()), 0);
    EXPECT_EQ(static_cast<int>(ProcessTable.size()), ListItemCount(ShellState.listView));

    PumpMessages(50);
    child.Terminate();
    EXPECT_TRUE(PumpUntil([&] { return ProcessTable.PositionOf(child.pid()) < 0; }, 2500))
        << "the timer refreshes again once restored";
}

// A click on End Process made before the window was minimised, handled after
// it: the process ends, and the refresh that follows waits for the window to
// be shown again, as every refresh does while it is minimised.
TEST_F(MainWindow, EndProcessWhileMinimisedRefreshesOnlyWhenRestored)
{
    ChildProcess child;
    ASSERT_TRUE(child.StartIdle());
    ASSERT_TRUE(PumpUntil([&] { return ProcessTable.PositionOf(child.pid()) >= 0; }, 5000));
    SelectListRows(ShellState.listView, {ProcessTable.PositionOf(child.pid())});
    DWORD clicked = GetTickCount();
    ShowWindow(window_, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(window_));

    EndSelectedProcess(clicked);
    EXPECT_TRUE(child.WaitForExit(5000));
    EXPECT_GE(ProcessTable.PositionOf(child.pid()), 0) << "a refresh while minimised";

    ShowWindow(window_, SW_RESTORE);
    EXPECT_LT(ProcessTable.PositionOf(child.pid()), 0) << "restored, the list is rebuilt at once";
}

// Minimised and restored, the list shows the rows it showed before, with the
// highlighted row still in view.
TEST_F(MainWindow, RestoredListKeepsTheUsersPlace)
{
    KillTimer(ShellState.page, kRefreshTimerId);
    ScriptedProcessServices script(ScriptedSnapshot::Distinct(300));
    RefreshProcessTable();
    HWND list = ShellState.listView;
    SendMessageA(list, LVM_ENSUREVISIBLE, 299, FALSE);
    SelectListRows(list, {299});
    int top = static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
    ASSERT_GT(top, 250);

    ShowWindow(window_, SW_MINIMIZE);
    PumpMessages(50);
    ShowWindow(window_, SW_RESTORE);
    PumpMessages(50);

    EXPECT_EQ(top, SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
    EXPECT_EQ(std::vector<int>{299}, SelectedListRows(list));
}

// Started minimised, the page rests from the first: no timer, no snapshot.
class StartedMinimised : public MainWindow {
protected:
    int ShowCommand() const override { return SW_SHOWMINIMIZED; }
};

TEST_F(StartedMinimised, RestsUntilRestored)
{
    ASSERT_TRUE(IsIconic(window_));
    ScriptedProcessServices script(ScriptedSnapshot::Distinct(3));
    EXPECT_FALSE(KillTimer(ShellState.page, kRefreshTimerId)) << "no timer that ticks";
    PumpMessages(1200);
    EXPECT_EQ(0, script.processSnapshotsTaken());

    ShowWindow(window_, SW_RESTORE);
    EXPECT_EQ(1, script.processSnapshotsTaken()) << "rebuilt before the first paint";
    EXPECT_EQ(3, ListItemCount(ShellState.listView));
    EXPECT_TRUE(KillTimer(ShellState.page, kRefreshTimerId)) << "the timer runs again";
}

// Start-up failures must not look like a normal close.
class StartupFailure : public ::testing::Test {
protected:
    void TearDown() override
    {
        UnregisterClassA(kMainWindowClass, GetModuleHandleA(nullptr));
        ResetProgramState();
    }
};

TEST_F(StartupFailure, UnregistrableClassEndsWith1)
{
    WNDCLASSA taken = {};
    taken.lpfnWndProc = DefWindowProcA;
    taken.hInstance = GetModuleHandleA(nullptr);
    taken.lpszClassName = kMainWindowClass;
    ASSERT_NE(0, RegisterClassA(&taken));

    EXPECT_EQ(1, RunProgram(GetModuleHandleA(nullptr), SW_SHOWNORMAL));
    EXPECT_EQ(nullptr, WaitForProcessWindow(GetCurrentProcessId(), kMainWindowClass, 0));
}

LRESULT CALLBACK RefuseMainWindow(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND) {
        auto *create = reinterpret_cast<CBT_CREATEWNDA *>(lParam);
        const char *className = create->lpcs->lpszClass;
        if (!IS_INTRESOURCE(className) && lstrcmpA(className, kMainWindowClass) == 0)
            return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(StartupFailure, NoMainWindowEndsWith1AtOnce)
{
    HHOOK hook = SetWindowsHookExA(WH_CBT, RefuseMainWindow, nullptr, GetCurrentThreadId());
    ASSERT_NE(nullptr, hook);
    int code = RunProgram(GetModuleHandleA(nullptr), SW_SHOWNORMAL);
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(1, code);
}

std::string ClassOf(HWND window)
{
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

DWORD StyleOf(HWND window)
{
    return static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
}

// Where a child stands, in its parent's client coordinates.
LayoutRect PlacementOf(HWND child)
{
    RECT r = {};
    GetWindowRect(child, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT *>(&r), 2);
    return LayoutRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

class Page : public MainWindow {
protected:
    std::string ListText(int row, int column) const { return ListCellText(ShellState.listView, row, column); }

    std::vector<SnapshotRow> ListRows() const { return ::ListRows(ShellState.listView); }

    int ListRowOf(DWORD processId) const { return ListRowShowing(ShellState.listView, processId); }

    void ExpectChildrenWhereLayoutPutsThem() const
    {
        const ShellLayout &layout = ShellState.layout;
        EXPECT_EQ(layout.tabStrip, PlacementOf(ShellState.tabStrip));
        EXPECT_EQ(layout.page, PlacementOf(ShellState.page));
        EXPECT_EQ(layout.list, PlacementOf(ShellState.listView));
        EXPECT_EQ(layout.button, PlacementOf(ShellState.button));
    }
};

TEST_F(Page, WindowTreeAndStyles)
{
    ASSERT_NE(nullptr, ShellState.tabStrip);
    ASSERT_NE(nullptr, ShellState.page);
    ASSERT_NE(nullptr, ShellState.listView);
    ASSERT_NE(nullptr, ShellState.button);

    EXPECT_EQ(window_, GetParent(ShellState.tabStrip));
    EXPECT_EQ(ShellState.tabStrip, GetParent(ShellState.page));
    EXPECT_EQ(ShellState.tabStrip, GetParent(ShellState.button));
    EXPECT_EQ(ShellState.page, GetParent(ShellState.listView));

    EXPECT_EQ("SysTabControl32", ClassOf(ShellState.tabStrip));
    EXPECT_EQ("#32770", ClassOf(ShellState.page));
    EXPECT_EQ("SysListView32", ClassOf(ShellState.listView));
    EXPECT_EQ("Button", ClassOf(ShellState.button));

    // The page stands above the button among the tab strip's children.
    std::vector<HWND> order;
    for (HWND child = GetWindow(ShellState.tabStrip, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        order.push_back(child);
    ASSERT_EQ(2u, order.size());
    EXPECT_EQ(ShellState.page, order[0]);
    EXPECT_EQ(ShellState.button, order[1]);

    // The tab control adds WS_CLIPSIBLINGS to itself.
    EXPECT_EQ(0x52010001u, StyleOf(ShellState.tabStrip) & ~static_cast<DWORD>(WS_CLIPSIBLINGS));
    // Scroll bars come and go with the rows.
    EXPECT_EQ(0x52001009u, StyleOf(ShellState.listView) & ~static_cast<DWORD>(WS_HSCROLL | WS_VSCROLL));
    EXPECT_EQ(0x50010000u, StyleOf(ShellState.button));
    EXPECT_TRUE(StyleOf(ShellState.page) & WS_VISIBLE);
    LRESULT extended = SendMessageA(ShellState.listView, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    EXPECT_TRUE(extended & LVS_EX_FULLROWSELECT);

    char text[32] = {};
    GetWindowTextA(ShellState.button, text, sizeof text);
    EXPECT_STREQ("End Process", text);
    EXPECT_EQ(TabStripProc, reinterpret_cast<WNDPROC>(GetWindowLongPtrA(ShellState.tabStrip, GWLP_WNDPROC)));
}

TEST_F(Page, TabsInOrderInArialOfHeight14)
{
    const char *const labels[] = {"Processes", "Startup", "Uninstaller", "Service"};
    ASSERT_EQ(4, SendMessageA(ShellState.tabStrip, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < 4; ++i) {
        char text[32] = {};
        TCITEMA tab = {};
        tab.mask = TCIF_TEXT;
        tab.pszText = text;
        tab.cchTextMax = sizeof text;
        SendMessageA(ShellState.tabStrip, TCM_GETITEMA, i, reinterpret_cast<LPARAM>(&tab));
        EXPECT_STREQ(labels[i], text);
    }

    auto font = reinterpret_cast<HFONT>(SendMessageA(ShellState.tabStrip, WM_GETFONT, 0, 0));
    ASSERT_NE(nullptr, font);
    LOGFONTA logFont = {};
    ASSERT_EQ(static_cast<int>(sizeof logFont), GetObjectA(font, sizeof logFont, &logFont));
    EXPECT_EQ(14, logFont.lfHeight);
    EXPECT_EQ(FW_NORMAL, logFont.lfWeight);
    EXPECT_EQ(90, logFont.lfOrientation);
    EXPECT_STREQ("arial", logFont.lfFaceName);
}

TEST_F(Page, ColumnsWithWidthsAndAlignment)
{
    struct Column {
        const char *heading;
        int width;
        int format;
    };
    const Column columns[] = {
        {"Image Name", 150, LVCFMT_LEFT},
        {"PPID", 50, LVCFMT_RIGHT},
        {"PID", 50, LVCFMT_RIGHT},
        {"Path", 200, LVCFMT_LEFT},
    };
    for (int i = 0; i < 4; ++i) {
        char text[32] = {};
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.pszText = text;
        column.cchTextMax = sizeof text;
        ASSERT_TRUE(SendMessageA(ShellState.listView, LVM_GETCOLUMNA, i, reinterpret_cast<LPARAM>(&column)));
        EXPECT_STREQ(columns[i].heading, text);
        EXPECT_EQ(columns[i].width, column.cx) << columns[i].heading;
        EXPECT_EQ(columns[i].format, column.fmt & LVCFMT_JUSTIFYMASK) << columns[i].heading;
    }
    LVCOLUMNA fifth = {};
    fifth.mask = LVCF_WIDTH;
    EXPECT_FALSE(SendMessageA(ShellState.listView, LVM_GETCOLUMNA, 4, reinterpret_cast<LPARAM>(&fifth)));
}

TEST_F(Page, ChildrenStandWhereLayoutPutsThem)
{
    EXPECT_EQ((LayoutRect{385, 550, 100, 25}), ShellState.layout.button) << "placed by the first WM_SIZE";
    ExpectChildrenWhereLayoutPutsThem();

    ResizeClientTo(800, 400);
    EXPECT_EQ((LayoutRect{5, 5, 770, 310}), PlacementOf(ShellState.listView));
    EXPECT_EQ((LayoutRect{685, 350, 100, 25}), PlacementOf(ShellState.button));
    ExpectChildrenWhereLayoutPutsThem();
}

TEST_F(Page, ListShowsTheSystemsProcesses)
{
    // Other tests start and end processes beside this one: compare only while
    // the system holds still across the reading.
    bool compared = false;
    for (int attempt = 0; attempt < 20 && !compared; ++attempt) {
        std::vector<SnapshotRow> before = TakeSnapshot();
        RefreshProcessTable();
        std::vector<SnapshotRow> shown = ListRows();
        std::vector<SnapshotRow> after = TakeSnapshot();
        if (before != after) {
            Sleep(100);
            continue;
        }
        EXPECT_EQ(before, shown);
        compared = true;
    }
    EXPECT_TRUE(compared) << "the system never held still";
}

TEST_F(Page, TimerShowsChildAndButtonEndsIt)
{
    ChildProcess child;
    ASSERT_TRUE(child.StartIdle());
    ASSERT_EQ(-1, ListRowOf(child.pid())) << "not before a refresh";

    ASSERT_TRUE(PumpUntil([&] { return ListRowOf(child.pid()) >= 0; }, 2500)) << "the timer refreshes the list";
    int row = ListRowOf(child.pid());
    EXPECT_EQ("idle_child.exe", ListText(row, kColumnImageName));
    EXPECT_EQ(child.reportedPath(), ListText(row, kColumnPath));

    SelectListRows(ShellState.listView, {row});
    SendMessageA(ShellState.button, BM_CLICK, 0, 0);

    EXPECT_TRUE(child.WaitForExit(5000));
    PumpUntil([&] { return ListRowOf(child.pid()) < 0; }, 2500);
    EXPECT_EQ(-1, ListRowOf(child.pid()));
}

void PressKey(HWND list, UINT key)
{
    PostMessageA(list, WM_KEYDOWN, key, 1);
    PostMessageA(list, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    PumpMessages(50);
}

// A watchdog restarts its worker while the row is not highlighted: the
// newcomer has the same identifier, parent and name, and only its creation
// time (and here its path) tells it from the old one. The row the user then
// highlights stands for the newcomer: its Path is the newcomer's, a refresh
// keeps the highlight on it, and End Process ends it, at once or after the
// refresh.
TEST_F(Page, HighlightIsTheProcessThereNow)
{
    KillTimer(ShellState.page, kRefreshTimerId);
    HWND list = ShellState.listView;
    struct Case {
        std::function<void()> highlight;
        std::vector<int> highlighted;
        bool refreshBeforePress;
        const char *what;
    };
    const Case cases[] = {
        {[&] { ClickListRow(list, 0); }, {0}, false, "clicked, pressed at once"},
        {[&] { ClickListRow(list, 0); }, {0}, true, "clicked, pressed after a refresh"},
        {[&] { ClickListRow(list, 1); PressKey(list, VK_UP); }, {0}, false, "reached with the Up key"},
        {[&] { ClickListRow(list, 1); ClickListRow(list, 0, kShift); }, {0, 1}, true, "a range, Shift+click"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess newcomer;
        ASSERT_TRUE(newcomer.StartIdle());
        ScriptedProcess worker = Scripted(newcomer.pid(), 4, "idle_child.exe");
        worker.created = RealCreationTime(newcomer.pid()) - 10000000; // the old worker, a second older
        worker.modulePath = "C:\\old\\idle_child.exe";
        ScriptedProcessServices script(ScriptedSnapshot::Of({worker, Scripted(kNoSuchProcess, 4, "second.exe")}));
        RefreshProcessTable();
        SetFocus(list);
        SelectListRows(list, {});
        ASSERT_EQ(worker.modulePath, ListText(0, kColumnPath));

        // Restarted: from now on the real child answers under the identifier.
        worker.created = kUnknownCreationTime;
        worker.modulePath = "C:\\new\\idle_child.exe";
        script.Script(ScriptedSnapshot::Of({worker, Scripted(kNoSuchProcess, 4, "second.exe")}));
        RefreshProcessTable();
        c.highlight();

        ASSERT_EQ(c.highlighted, SelectedListRows(list)) << "the input reached the list";
        EXPECT_EQ(worker.modulePath, ListText(0, kColumnPath)) << "the newcomer's path";
        if (c.refreshBeforePress) {
            RefreshProcessTable();
            EXPECT_EQ(c.highlighted, SelectedListRows(list)) << "the highlight stays on the process";
        }
        SendMessageA(ShellState.button, BM_CLICK, 0, 0);
        EXPECT_TRUE(newcomer.WaitForExit(5000));
        EXPECT_EQ(std::vector<DWORD>{newcomer.pid()}, script.endRequests());
        EXPECT_EQ(0, script.handlesOpen());
    }
}

// Delete on the list does what a click on "End Process" does, case by case:
// the same process ended or none, checked the same way, the same pause and
// refresh. A repeat of the held key does nothing at all.
TEST_F(Page, DeleteOnTheListDoesWhatTheButtonDoes)
{
    KillTimer(ShellState.page, kRefreshTimerId);
    HWND list = ShellState.listView;
    struct Case {
        std::vector<int> highlighted;
        bool anotherProgramTookTheIdentifier;
        const char *what;
    };
    const Case cases[] = {
        {{}, false, "nothing highlighted"},
        {{1}, false, "the second row highlighted"},
        {{1, 2}, false, "the second and third rows highlighted"},
        {{1}, true, "the row's identifier now another program's"},
    };
    struct Outcome {
        std::vector<DWORD> ended;
        std::vector<DWORD> pauses;
        int snapshots;
    };
    auto show = [](const Outcome &o) {
        std::string text = "ended";
        for (DWORD id : o.ended)
            text += " " + std::to_string(id);
        text += ", pauses";
        for (DWORD ms : o.pauses)
            text += " " + std::to_string(ms);
        return text + ", " + std::to_string(o.snapshots) + " snapshots";
    };
    // Each way of asking, on rows of processes started for it.
    auto run = [&](const Case &c, const std::function<void()> &ask, std::vector<DWORD> &rows) {
        std::vector<std::unique_ptr<ChildProcess>> children;
        std::vector<ScriptedProcess> records;
        rows.clear();
        for (int i = 0; i < 3; ++i) {
            children.push_back(std::make_unique<ChildProcess>());
            EXPECT_TRUE(children.back()->StartIdle());
            DWORD id = children.back()->pid();
            rows.push_back(id);
            records.push_back(Scripted(id, 4, c.anotherProgramTookTheIdentifier && i == 1 ? "other.exe"
                                                                                           : "idle_child.exe"));
        }
        ScriptedProcessServices script(ScriptedSnapshot::Of(records));
        RefreshProcessTable();
        SetFocus(list);
        SelectListRows(list, c.highlighted);
        int before = script.processSnapshotsTaken();
        ask();
        PumpMessages(20);
        Outcome outcome{script.endRequests(), script.pauses(), script.processSnapshotsTaken() - before};
        for (size_t i = 0; i < children.size(); ++i) {
            bool ended = std::find(outcome.ended.begin(), outcome.ended.end(), rows[i]) != outcome.ended.end();
            EXPECT_EQ(ended, children[i]->WaitForExit(ended ? 5000 : 0)) << "row " << i;
        }
        return outcome;
    };
    const LPARAM fresh = 1;
    const LPARAM repeat = 0x40000001; // bit 30: the key was down already
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<DWORD> buttonRows, keyRows, repeatRows;
        Outcome button = run(c, [] { SendMessageA(ShellState.button, BM_CLICK, 0, 0); }, buttonRows);
        Outcome key = run(c, [&] { SendMessageW(list, WM_KEYDOWN, VK_DELETE, fresh); }, keyRows);
        Outcome held = run(c, [&] { SendMessageW(list, WM_KEYDOWN, VK_DELETE, repeat); }, repeatRows);
        // The same rows stand for other processes in each run: compare by row.
        auto byRow = [](Outcome o, const std::vector<DWORD> &rows) {
            for (DWORD &id : o.ended)
                id = static_cast<DWORD>(std::find(rows.begin(), rows.end(), id) - rows.begin());
            return o;
        };
        EXPECT_EQ(show(byRow(button, buttonRows)), show(byRow(key, keyRows))) << "Delete against the button";
        EXPECT_EQ(1, button.snapshots) << "the button refreshes once";
        EXPECT_EQ(show(Outcome{{}, {}, 0}), show(held)) << "a repeat of Delete";
    }
}

BOOL WINAPI NoProcessTimes(HANDLE, LPFILETIME, LPFILETIME, LPFILETIME, LPFILETIME)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// A creation time that failed every time the refreshes asked is read when the
// user highlights the row, so End Process can end it.
TEST_F(Page, HighlightReadsATimeTheRefreshesCouldNot)
{
    KillTimer(ShellState.page, kRefreshTimerId);
    HWND list = ShellState.listView;
    ChildProcess child;
    ASSERT_TRUE(child.StartIdle());
    ScriptedProcessServices script(ScriptedSnapshot::Of({Scripted(child.pid(), 4, "idle_child.exe")}));
    ProcessServices services = ProcessServiceCalls;
    ProcessServiceCalls.getProcessTimes = NoProcessTimes;
    for (int refresh = 0; refresh < 4; ++refresh)
        RefreshProcessTable();
    ProcessServiceCalls = services;
    RefreshProcessTable();

    ClickListRow(list, 0);
    ASSERT_EQ(std::vector<int>{0}, SelectedListRows(list)) << "the click reached the row";
    SendMessageA(ShellState.button, BM_CLICK, 0, 0);

    EXPECT_TRUE(child.WaitForExit(5000));
    EXPECT_EQ(std::vector<DWORD>{child.pid()}, script.endRequests());
}

std::vector<HWND> commandsPassedOn;
WNDPROC tabStripOwnProc = nullptr;

LRESULT CALLBACK RecordCommands(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND)
        commandsPassedOn.push_back(reinterpret_cast<HWND>(lParam));
    return CallWindowProcA(tabStripOwnProc, window, message, wParam, lParam);
}

// Commands from other windows end nothing and are the tab strip's own to handle.
TEST_F(Page, CommandFromOtherWindowsDoesNothing)
{
    ChildProcess child;
    ASSERT_TRUE(child.StartIdle());
    RefreshProcessTable();
    int row = ListRowOf(child.pid());
    ASSERT_GE(row, 0);
    SelectListRows(ShellState.listView, {row});
    tabStripOwnProc = ShellState.previousTabStripProc;
    ShellState.previousTabStripProc = RecordCommands;
    commandsPassedOn.clear();

    HWND other = CreateWindowExA(0, "BUTTON", "Other", WS_CHILD, 0, 0, 10, 10, window_, nullptr, nullptr, nullptr);
    const HWND senders[] = {other, ShellState.page, ShellState.listView, nullptr};
    for (HWND sender : senders)
        SendMessageA(ShellState.tabStrip, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), reinterpret_cast<LPARAM>(sender));
    PumpMessages(200);
    ShellState.previousTabStripProc = tabStripOwnProc;

    EXPECT_TRUE(child.IsRunning());
    EXPECT_EQ(std::vector<HWND>(std::begin(senders), std::end(senders)), commandsPassedOn);
    DestroyWindow(other);
}

TEST_F(Page, AnotherTabLeavesThePageInView)
{
    ResizeClientTo(800, 400);
    LayoutRect page = PlacementOf(ShellState.page);
    LayoutRect list = PlacementOf(ShellState.listView);
    LayoutRect button = PlacementOf(ShellState.button);

    for (int tab = 1; tab < 4; ++tab) {
        RECT r = {};
        ASSERT_TRUE(SendMessageA(ShellState.tabStrip, TCM_GETITEMRECT, tab, reinterpret_cast<LPARAM>(&r)));
        LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        SendMessageA(ShellState.tabStrip, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(ShellState.tabStrip, WM_LBUTTONUP, 0, at);
        PumpMessages(30);

        EXPECT_EQ(tab, SendMessageA(ShellState.tabStrip, TCM_GETCURSEL, 0, 0)) << "the click reached the tab";
        EXPECT_TRUE(IsWindowVisible(ShellState.page));
        EXPECT_TRUE(IsWindowVisible(ShellState.listView));
        EXPECT_TRUE(IsWindowVisible(ShellState.button));
        EXPECT_EQ(page, PlacementOf(ShellState.page));
        EXPECT_EQ(list, PlacementOf(ShellState.listView));
        EXPECT_EQ(button, PlacementOf(ShellState.button));
    }
}

// Typing in the list moves the highlight to the next row whose image name
// starts with the typed letter, as in a list with items of its own.
TEST_F(Page, TypingFindsARowByItsName)
{
    KillTimer(ShellState.page, kRefreshTimerId);
    ScriptedProcessServices script(ScriptedSnapshot::Of({
        Scripted(kNoSuchProcess, 4, "alpha.exe"),
        Scripted(kNoSuchProcess + 4, 4, "beta.exe"),
        Scripted(kNoSuchProcess + 8, 4, "gamma.exe"),
        Scripted(kNoSuchProcess + 12, 4, "Bravo.exe"),
    }));
    RefreshProcessTable();
    HWND list = ShellState.listView;
    SetFocus(list);
    SelectListRows(list, {2});

    struct Stroke {
        char key;
        int selected;
        const char *what;
    };
    const Stroke strokes[] = {
        {'b', 3, "from the focused row on, in any case"},
        {'b', 1, "again: the next such row, wrapping round"},
        {'z', 1, "no name starts so: the highlight stays"},
    };
    for (const Stroke &stroke : strokes) {
        // Apart enough that each letter starts a new search.
        Sleep(1100);
        UINT key = static_cast<UINT>(stroke.key - 'a' + 'A');
        // The message loop's TranslateMessage makes the WM_CHAR, as for a typed key.
        PostMessageA(list, WM_KEYDOWN, key, 1);
        PostMessageA(list, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
        PumpMessages(50);
        EXPECT_EQ(std::vector<int>{stroke.selected}, SelectedListRows(list)) << stroke.key << ": " << stroke.what;
    }
}

// Screen readers and automation clients ask LVM_FINDITEM: the page answers as
// a list that holds the same names as items of its own, side by side. Wine
// hands the page the row to start from unchanged, the same number a typed
// letter gives for the row after the focus, which the search must include; so
// the page asked from row s answers as the list asked from row s - 1, which
// excludes the row it is given.
TEST_F(Page, FindsAnswerAsAListWithItsOwnItems)
{
    KillTimer(ShellState.page, kRefreshTimerId);
    const char *const names[] = {"alpha.exe", "beta.exe", "gamma.exe", "Bravo.exe", "beta.exe"};
    std::vector<ScriptedProcess> rows;
    for (DWORD i = 0; i < 5; ++i)
        rows.push_back(Scripted(kNoSuchProcess + 4 * i, 4, names[i]));
    ScriptedProcessServices script(ScriptedSnapshot::Of(rows));
    RefreshProcessTable();

    HWND holder = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
    HWND own = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT, 0, 0, 300, 300, holder, nullptr, nullptr,
                               nullptr);
    LVCOLUMNA column = {};
    column.mask = LVCF_WIDTH;
    column.cx = 100;
    SendMessageA(own, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    for (int i = 0; i < 5; ++i) {
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<char *>(names[i]);
        SendMessageA(own, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    // Item data no item holds: the own items all have 0.
    const LPARAM kNoItemsData = 0x5EED;
    auto findIn = [&](HWND list, UINT flags, const wchar_t *text, int start) {
        LVFINDINFOW request = {};
        request.flags = flags;
        request.psz = text;
        request.lParam = kNoItemsData;
        return static_cast<int>(
            SendMessageW(list, LVM_FINDITEMW, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(&request)));
    };

    std::wstring longText(200, L'\u0436'); // 200 Cyrillic letters, 400 bytes in UTF-8
    struct Find {
        UINT flags;
        const wchar_t *text;
        int start;
    };
    const Find finds[] = {
        {LVFI_STRING, L"beta.exe", 0},
        {LVFI_STRING, L"BETA.EXE", 0},
        {LVFI_STRING, L"beta.exe", 2},
        {LVFI_STRING, L"beta.exe", 5},
        {LVFI_STRING | LVFI_WRAP, L"beta.exe", 5},
        {LVFI_STRING | LVFI_WRAP, L"alpha.exe", 1},
        {LVFI_PARTIAL, L"b", 0},
        {LVFI_PARTIAL, L"b", 2},
        {LVFI_PARTIAL, L"b", 4},
        {LVFI_PARTIAL | LVFI_WRAP, L"b", 5},
        {LVFI_PARTIAL | LVFI_STRING, L"gam", 0},
        {0x0004 /* LVFI_SUBSTRING, documented as LVFI_PARTIAL */, L"br", 0},
        {LVFI_STRING, L"delta.exe", 0},
        {LVFI_STRING, longText.c_str(), 0},
        {LVFI_PARTIAL | LVFI_WRAP, longText.c_str(), 2},
        // By item data: the text is not what is searched for.
        {LVFI_PARAM, L"beta.exe", 0},
        {LVFI_PARAM | LVFI_WRAP, L"beta.exe", 3},
        {LVFI_PARAM | LVFI_STRING, L"beta.exe", 0},
        {LVFI_PARAM | LVFI_PARTIAL | LVFI_WRAP, L"b", 2},
    };
    std::string differences;
    for (const Find &find : finds) {
        int ownAnswer = findIn(own, find.flags, find.text, find.start - 1);
        int pageAnswer = findIn(ShellState.listView, find.flags, find.text, find.start);
        if (ownAnswer != pageAnswer) {
            char line[200];
            std::snprintf(line, sizeof line, "flags 0x%02x from %d, %.20ls: own items %d, page %d\n", find.flags,
                          find.start, find.text, ownAnswer, pageAnswer);
            differences += line;
        }
    }
    EXPECT_EQ("", differences);
    // LVFI_WRAP alone is documented as a string search; Wine's own list takes
    // it for any item and answers the row after the start.
    EXPECT_EQ(2, findIn(ShellState.listView, LVFI_WRAP, L"gamma.exe", 3));
    DestroyWindow(holder);
}

// A find by item data leaves the text pointer unset, so nothing may read it:
// asked of the list in either form, or handed to the page as the list's own
// request, it finds nothing in this list, whose rows carry no item data.
TEST_F(Page, FindsByItemDataReadNoText)
{
    KillTimer(ShellState.page, kRefreshTimerId);
    ScriptedProcessServices script(ScriptedSnapshot::Of({
        Scripted(kNoSuchProcess, 4, "alpha.exe"),
        Scripted(kNoSuchProcess + 4, 4, "beta.exe"),
    }));
    RefreshProcessTable();
    HWND list = ShellState.listView;
    // Unset: a pointer no program could read.
    const auto *unset = reinterpret_cast<const wchar_t *>(0x10);

    const UINT searches[] = {LVFI_PARAM, LVFI_PARAM | LVFI_WRAP};
    for (UINT flags : searches) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << flags);
        LVFINDINFOW wide = {};
        wide.flags = flags;
        wide.psz = unset;
        EXPECT_EQ(-1, SendMessageW(list, LVM_FINDITEMW, 0, reinterpret_cast<LPARAM>(&wide)));
        LVFINDINFOA narrow = {};
        narrow.flags = flags;
        narrow.psz = reinterpret_cast<const char *>(unset);
        EXPECT_EQ(-1, SendMessageA(list, LVM_FINDITEMA, 0, reinterpret_cast<LPARAM>(&narrow)));

        NMLVFINDITEMW wideRequest = {};
        wideRequest.hdr.hwndFrom = list;
        wideRequest.hdr.code = LVN_ODFINDITEMW;
        wideRequest.lvfi = wide;
        EXPECT_EQ(-1, SendMessageA(ShellState.page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&wideRequest)));
        NMLVFINDITEMA narrowRequest = {};
        narrowRequest.hdr.hwndFrom = list;
        narrowRequest.hdr.code = LVN_ODFINDITEMA;
        narrowRequest.lvfi = narrow;
        EXPECT_EQ(-1, SendMessageA(ShellState.page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&narrowRequest)));
    }

    // The narrow request of a string search still finds its row.
    NMLVFINDITEMA byName = {};
    byName.hdr.hwndFrom = list;
    byName.hdr.code = LVN_ODFINDITEMA;
    byName.lvfi.flags = LVFI_STRING;
    byName.lvfi.psz = "BETA.exe";
    EXPECT_EQ(1, SendMessageA(ShellState.page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&byName)));
}

// A letter of another script, typed as a keyboard gives it (a posted WM_CHAR
// that the program's own loop dispatches), finds a name in that script in
// either case.
TEST_F(Page, TypingFindsANameInAnyScript)
{
    KillTimer(ShellState.page, kRefreshTimerId);
    ChildProcess child;
    // A folder of its own: another test runs a copy of that name beside the tests.
    ASSERT_TRUE(child.StartIdleAs(L"typing\\\u041f\u0440\u0438\u0432\u0435\u0442.exe")); // Привет.exe
    RefreshProcessTable();
    HWND list = ShellState.listView;
    int row = ListRowOf(child.pid());
    ASSERT_GE(row, 0);

    struct Stroke {
        wchar_t letter;
        const char *what;
    };
    const Stroke strokes[] = {
        {L'\u041f', "capital"},   // П
        {L'\u043f', "small"},     // п
    };
    for (const Stroke &stroke : strokes) {
        SCOPED_TRACE(stroke.what);
        SelectListRows(list, {row == 0 ? 1 : 0});
        Sleep(600); // each letter a search of its own
        PostMessageW(list, WM_CHAR, stroke.letter, 1);
        PostQuitMessage(0);
        EXPECT_EQ(0, RunMessageLoop());
        EXPECT_EQ(std::vector<int>{row}, SelectedListRows(list));
    }
}

TEST(Program, OpensAndExitsWith0WhenClosed)
{
    ChildProcess program;
    ASSERT_TRUE(program.Start(ChildProcess::BesideTests("Ostrevane.exe")));
    HWND window = WaitForProcessWindow(program.pid(), "Ostrevane", 15000);
    ASSERT_NE(nullptr, window);

    char title[64] = {};
    GetWindowTextA(window, title, sizeof title);
    EXPECT_STREQ("Ostrevane", title);
    RECT client = {};
    GetClientRect(window, &client);
    EXPECT_EQ(500, client.right);
    EXPECT_EQ(600, client.bottom);

    PostMessageA(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(program.WaitForExit(10000));
    EXPECT_EQ(0u, program.ExitCode());
}

// Which comctl32 a running program loaded: the version-6 assembly lives in winsxs.
std::string CommonControlsOf(const char *programName)
{
    ChildProcess program;
    if (!program.Start(ChildProcess::BesideTests(programName)))
        return "(not started)";
    if (!WaitForProcessWindow(program.pid(), "Ostrevane", 15000))
        return "(no window)";
    return Lower(ModulePathIn(program.pid(), "comctl32.dll"));
}

TEST(Program, ManifestLoadsCommonControls6)
{
    std::string withManifest = CommonControlsOf("Ostrevane.exe");
    EXPECT_NE(std::string::npos, withManifest.find("\\winsxs\\")) << withManifest;
    EXPECT_NE(std::string::npos, withManifest.find("microsoft.windows.common-controls_6595b64144ccf1df_6.0"))
        << withManifest;

    std::string without = CommonControlsOf("Ostrevane_nomanifest.exe");
    EXPECT_NE(std::string::npos, without.find("comctl32.dll")) << without;
    EXPECT_EQ(std::string::npos, without.find("\\winsxs\\")) << without;
}

} // namespace
