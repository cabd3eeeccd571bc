/*
 * Runs the main window and checks its processes page through window messages. The fixture's
 * helpers read cells, rows and positions back from the live controls whose handles ShellState
 * holds, and the tests compare them with the recorded layout, a system snapshot or a child
 * process. Rows reach the list by a direct call to RefreshProcessTable or by the window's timer,
 * which needs a test to pump messages. A row number holds only until the next refresh, since rows
 * may move.
 */
#include "process/cell_text.h"
#include "ui/tab_strip.h"
#include "tests/support/child_process.h"
#include "tests/support/layout_compare.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/process_snapshot.h"

#include <string>
#include <vector>

namespace {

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
    // A RECT is laid out as two POINTs, so mapping two points turns both corners at once from
    // screen to parent coordinates.
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT *>(&r), 2);
    // LayoutRect holds a width and height, not a far corner: a list from (5, 5) to (775, 315)
    // becomes 5, 5, 770, 310.
    return LayoutRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

class ProcessesPageTest : public MainWindowTest {
protected:
    // Asks the list control for the cell rather than reading ProcessTable, so the way from table
    // to list is tested too. Text longer than MAX_PATH characters is cut to fit.
    std::string ListText(int row, int column) const
    {
        char text[MAX_PATH + 1] = {};
        LVITEMA item = {};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(ShellState.listView, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
        return text;
    }

    // Rebuilds the rows from the displayed text, in list order. std::stoul throws on a cell
    // without digits, so an empty identifier cell fails the test with an exception instead of
    // passing as zero.
    std::vector<SnapshotRow> ListRows() const
    {
        std::vector<SnapshotRow> rows;
        int count = static_cast<int>(SendMessageA(ShellState.listView, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < count; ++row)
            rows.push_back(SnapshotRow{static_cast<DWORD>(std::stoul(ListText(row, kColumnProcessId))),
                                       static_cast<DWORD>(std::stoul(ListText(row, kColumnParentId))),
                                       ListText(row, kColumnImageName)});
        return rows;
    }

    // Compares identifiers as text, since that is what the list gives back, and returns -1 when no
    // row matches.
    int ListRowOf(DWORD processId) const
    {
        int count = static_cast<int>(SendMessageA(ShellState.listView, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < count; ++row) {
            if (ListText(row, kColumnProcessId) == std::to_string(processId))
                return row;
        }
        return -1;
    }

    void SelectListRow(int row) const
    {
        LVITEMA item = {};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(ShellState.listView, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
    }

    // Each rectangle is in the coordinates of that child's own parent: the tab strip's in the main
    // window, the page's and button's in the tab strip, the list's in the page.
    void ExpectChildrenWhereLayoutPutsThem() const
    {
        const ShellLayout &layout = ShellState.layout;
        EXPECT_EQ(layout.tabStrip, PlacementOf(ShellState.tabStrip));
        EXPECT_EQ(layout.page, PlacementOf(ShellState.page));
        EXPECT_EQ(layout.list, PlacementOf(ShellState.listView));
        EXPECT_EQ(layout.button, PlacementOf(ShellState.button));
    }
};

TEST_F(ProcessesPageTest, WindowTreeAndStyles)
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
    // GW_CHILD gives the child at the top of the Z order and GW_HWNDNEXT the one below it, so the
    // vector runs from top to bottom.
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
    // The button's WM_COMMAND goes to its parent, the tab strip, so the strip has to run the
    // program's own window procedure.
    EXPECT_EQ(TabStripProc, reinterpret_cast<WNDPROC>(GetWindowLongPtrA(ShellState.tabStrip, GWLP_WNDPROC)));
}

TEST_F(ProcessesPageTest, TabsInOrderInArialOfHeightFourteen)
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

TEST_F(ProcessesPageTest, ColumnsWithTheirWidthsAndAlignment)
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
    // Columns count from 0, so index 4 would be a fifth one; the request must fail.
    LVCOLUMNA fifth = {};
    fifth.mask = LVCF_WIDTH;
    EXPECT_FALSE(SendMessageA(ShellState.listView, LVM_GETCOLUMNA, 4, reinterpret_cast<LPARAM>(&fifth)));
}

TEST_F(ProcessesPageTest, ChildrenStandWhereTheLayoutPutsThem)
{
    EXPECT_EQ((LayoutRect{385, 550, 100, 25}), ShellState.layout.button) << "placed by the first WM_SIZE";
    ExpectChildrenWhereLayoutPutsThem();

    ResizeClientTo(800, 400);
    EXPECT_EQ((LayoutRect{5, 5, 770, 310}), PlacementOf(ShellState.listView));
    // In the tab strip's coordinates the button ends at 785 and 375, which is 15 short of the
    // client width of 800 and 25 short of the height of 400.
    EXPECT_EQ((LayoutRect{685, 350, 100, 25}), PlacementOf(ShellState.button));
    ExpectChildrenWhereLayoutPutsThem();
}

TEST_F(ProcessesPageTest, ListShowsTheSystemsProcesses)
{
    // Other tests start and end processes beside this one: compare only while
    // the system holds still across the reading.
    bool compared = false;
    for (int attempt = 0; attempt < 20 && !compared; ++attempt) {
        // The list is read between two snapshots, and it is compared only if they are equal. With
        // 20 attempts and 100 ms after each unequal pair, the sleeps add up to two seconds at
        // most.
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

TEST_F(ProcessesPageTest, TimerShowsANewChildAndTheButtonEndsIt)
{
    ChildProcess child;
    ASSERT_TRUE(child.StartIdle());
    ASSERT_EQ(-1, ListRowOf(child.pid())) << "not before a refresh";

    ASSERT_TRUE(PumpUntil([&] { return ListRowOf(child.pid()) >= 0; }, 2500)) << "the timer refreshes the list";
    int row = ListRowOf(child.pid());
    EXPECT_EQ("idle_child.exe", ListText(row, kColumnImageName));
    EXPECT_EQ(child.reportedPath(), ListText(row, kColumnPath));

    SelectListRow(row);
    // BM_CLICK makes the button notify its parent as a real click does. The message names no
    // process: the target is the row selected just above.
    SendMessageA(ShellState.button, BM_CLICK, 0, 0);

    EXPECT_TRUE(child.WaitForExit(5000));
    // The process ends first and its row goes only with a later refresh, so messages are pumped
    // until then. The result can be ignored because the next line checks the row.
    PumpUntil([&] { return ListRowOf(child.pid()) < 0; }, 2500);
    EXPECT_EQ(-1, ListRowOf(child.pid()));
}

// The four senders share the wParam of a button click, so only the window in lParam differs. A row
// is selected beforehand so that a command wrongly obeyed would have a process to end.
TEST_F(ProcessesPageTest, CommandFromAnyOtherWindowDoesNothing)
{
    ChildProcess child;
    ASSERT_TRUE(child.StartIdle());
    RefreshProcessTable();
    int row = ListRowOf(child.pid());
    ASSERT_GE(row, 0);
    SelectListRow(row);

    HWND other = CreateWindowExA(0, "BUTTON", "Other", WS_CHILD, 0, 0, 10, 10, window_, nullptr, nullptr, nullptr);
    const HWND senders[] = {other, ShellState.page, ShellState.listView, nullptr};
    for (HWND sender : senders)
        SendMessageA(ShellState.tabStrip, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), reinterpret_cast<LPARAM>(sender));
    PumpMessages(200);

    // A process handle is signalled once the process ends, so a timeout on a zero wait means the
    // child still runs.
    EXPECT_TRUE(WaitForSingleObject(child.handle(), 0) == WAIT_TIMEOUT);
    DestroyWindow(other);
}

TEST_F(ProcessesPageTest, ChoosingAnotherTabLeavesThePageInView)
{
    ResizeClientTo(800, 400);
    LayoutRect page = PlacementOf(ShellState.page);
    LayoutRect list = PlacementOf(ShellState.listView);
    LayoutRect button = PlacementOf(ShellState.button);

    for (int tab = 1; tab < 4; ++tab) {
        RECT r = {};
        ASSERT_TRUE(SendMessageA(ShellState.tabStrip, TCM_GETITEMRECT, tab, reinterpret_cast<LPARAM>(&r)));
        // The tab's rectangle and the click are both in the tab strip's client coordinates, so the
        // midpoint needs no mapping.
        LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        SendMessageA(ShellState.tabStrip, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(ShellState.tabStrip, WM_LBUTTONUP, 0, at);
        PumpMessages(30);

        // Without this check a click that missed the tab would pass the test, since nothing would
        // have moved.
        EXPECT_EQ(tab, SendMessageA(ShellState.tabStrip, TCM_GETCURSEL, 0, 0)) << "the click reached the tab";
        EXPECT_TRUE(IsWindowVisible(ShellState.page));
        EXPECT_TRUE(IsWindowVisible(ShellState.listView));
        EXPECT_TRUE(IsWindowVisible(ShellState.button));
        EXPECT_EQ(page, PlacementOf(ShellState.page));
        EXPECT_EQ(list, PlacementOf(ShellState.listView));
        EXPECT_EQ(button, PlacementOf(ShellState.button));
    }
}

} // namespace
