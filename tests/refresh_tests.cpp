#include "app/program_state.h"
#include "app/shell_state.h"
#include "process/cell_text.h"
#include "process/process_table.h"
#include "process/refresh.h"
#include "tests/support/child_process.h"
#include "tests/support/list_access.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/message_box_watcher.h"
#include "tests/support/message_pump.h"
#include "tests/support/message_sequence.h"
#include "tests/support/recording_window.h"
#include "tests/support/scripted_processes.h"
#include "ui/processes_page.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <iterator>
#include <string>
#include <vector>

// Freeing memory may change the last error; in this program it always does,
// so a failure number read after anything was freed shows as 0.
void *operator new(std::size_t size)
{
    if (void *memory = HeapAlloc(GetProcessHeap(), 0, size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void *memory) noexcept
{
    if (memory)
        HeapFree(GetProcessHeap(), 0, memory);
    SetLastError(ERROR_SUCCESS);
}

void operator delete(void *memory, std::size_t) noexcept
{
    operator delete(memory);
}

namespace {

std::vector<DWORD> TableIds()
{
    std::vector<DWORD> ids;
    for (const PROCESSENTRY32 &row : ProcessTable)
        ids.push_back(row.th32ProcessID);
    return ids;
}

int RowsWithId(DWORD processId)
{
    int count = 0;
    for (const PROCESSENTRY32 &row : ProcessTable)
        count += row.th32ProcessID == processId;
    return count;
}

// Only the rows that changed are repainted, so the list is not told to repaint
// them all; and it stays scrolled where the user left it.
const LPARAM kCountFlags = LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL;

std::vector<WPARAM> PublishedCounts(const RecordingWindow &list)
{
    std::vector<WPARAM> counts;
    for (const RecordedMessage &m : list.MessagesOf(LVM_SETITEMCOUNT)) {
        EXPECT_EQ(kCountFlags, m.lParam);
        counts.push_back(m.wParam);
    }
    return counts;
}

class Refresh : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { ResetProgramState(); }
};

TEST_F(Refresh, RealChildAppearsOnceAndGoesOnceEnded)
{
    ChildProcess child;
    ASSERT_TRUE(child.StartIdle());

    RefreshProcessTable();
    ASSERT_EQ(1, RowsWithId(child.pid()));
    for (const PROCESSENTRY32 &row : ProcessTable) {
        if (row.th32ProcessID != child.pid())
            continue;
        EXPECT_EQ(GetCurrentProcessId(), row.th32ParentProcessID);
        EXPECT_STREQ("idle_child.exe", row.szExeFile);
        EXPECT_EQ(sizeof(PROCESSENTRY32), row.dwSize);
    }
    EXPECT_EQ(1, RowsWithId(GetCurrentProcessId()));

    child.Terminate();
    RefreshProcessTable();
    EXPECT_EQ(0, RowsWithId(child.pid()));
    EXPECT_EQ(1, RowsWithId(GetCurrentProcessId()));
}

TEST_F(Refresh, DuplicateIdsFoldIntoTheFirstRow)
{
    ScriptedProcessServices script(ScriptedSnapshot::Of({
        Scripted(10, 1, "first.exe", 2, 1),
        Scripted(20, 1, "other.exe", 3, 1),
        Scripted(10, 7, "again.exe", 9, 5),
        Scripted(30, 1, "last.exe", 4, 1),
        Scripted(10, 8, "third.exe", 11, 6),
    }));
    RecordingWindow list;
    ShellState.listView = list.hwnd();

    RefreshProcessTable();

    ASSERT_EQ((std::vector<DWORD>{10, 20, 30}), TableIds());
    const PROCESSENTRY32 &merged = ProcessTable.front();
    EXPECT_EQ(11u, merged.cntThreads);
    EXPECT_EQ(6u, merged.cntUsage);
    EXPECT_STREQ("first.exe", merged.szExeFile) << "only the counters are taken from later records";
    EXPECT_EQ(1u, merged.th32ParentProcessID);
    // What the list is told: the new count, without a repaint of every row or a
    // scroll, and a repaint of the three new rows.
    EXPECT_TRUE(SequenceIs(
        {
            {LVM_SETITEMCOUNT, kBoth, 3, kCountFlags},
            {LVM_REDRAWITEMS, kBoth, 0, 2},
        },
        list.Changes()));
    EXPECT_EQ(0, script.handlesOpen());
}

// The walk fills one record again and again; a record whose name the system
// did not write must not show the previous process's.
TEST_F(Refresh, RecordWithoutANameShowsNone)
{
    ScriptedProcess nameless = Scripted(20, 1, "");
    nameless.nameWritten = false;
    ScriptedProcessServices script(ScriptedSnapshot::Of({Scripted(10, 1, "first.exe"), nameless}));

    RefreshProcessTable();

    ASSERT_EQ((std::vector<DWORD>{10, 20}), TableIds());
    EXPECT_STREQ("", ProcessTable.RowAt(1)->szExeFile);
}

// A creation time that cannot be read is asked at every refresh while its row
// is listed, in view or not: a newcomer may take the identifier meanwhile, and
// only its time tells. One that is read is not asked again.
TEST_F(Refresh, UnreadTimeAskedEachRefresh)
{
    ScriptedProcess known = Scripted(kNoSuchProcess + 4, 4, "open.exe");
    known.created = 132500000000000000ull;
    ScriptedProcessServices script(ScriptedSnapshot::Of({Scripted(kNoSuchProcess, 4, "closed.exe"), known}));
    std::vector<int> reads;
    for (int refresh = 0; refresh < 5; ++refresh) {
        RefreshProcessTable();
        reads.push_back(script.creationTimesRead());
    }
    EXPECT_EQ((std::vector<int>{2, 3, 4, 5, 6}), reads);
    EXPECT_EQ(0, script.handlesOpen());
}

TEST_F(Refresh, RowsComeInSnapshotOrder)
{
    for (int count : {1, 2, 17, 300}) {
        SCOPED_TRACE(count);
        ScriptedSnapshot snapshot = ScriptedSnapshot::Distinct(count);
        std::swap(snapshot.records.front(), snapshot.records.back()); // order is the snapshot's, not sorted
        std::vector<DWORD> expected;
        for (const ScriptedProcess &p : snapshot.records)
            expected.push_back(p.processId);

        ScriptedProcessServices script(snapshot);
        RecordingWindow list;
        ShellState.listView = list.hwnd();

        // Refreshes of an unchanged system give the same rows, never more.
        for (int refresh = 0; refresh < 3; ++refresh) {
            RefreshProcessTable();
            EXPECT_EQ(expected, TableIds());
        }
        // The first refresh tells the count and repaints the new rows in view
        // (a page and the row below it); the unchanged ones after it tell the
        // list nothing.
        EXPECT_TRUE(SequenceIs(
            {
                {LVM_SETITEMCOUNT, kBoth, static_cast<WPARAM>(count), kCountFlags},
                {LVM_REDRAWITEMS, kBoth, 0, std::min(count - 1, RecordingWindow::kRowsPerPage)},
            },
            list.Changes()));
        EXPECT_EQ(3, script.processSnapshotsTaken());
        EXPECT_EQ(0, script.handlesOpen());
        EXPECT_EQ(0, script.badCloses());
    }
}

TEST_F(Refresh, NoSnapshotEmptiesAndPublishesNothing)
{
    ScriptedProcessServices script(ScriptedSnapshot::Distinct(4));
    RecordingWindow list;
    ShellState.listView = list.hwnd();
    RefreshProcessTable();
    ASSERT_EQ(4u, ProcessTable.size());
    list.Clear();

    MessageBoxWatcher boxes;
    script.Script(ScriptedSnapshot::CannotTake());
    RefreshProcessTable();

    EXPECT_TRUE(ProcessTable.empty());
    EXPECT_TRUE(list.MessagesOf(LVM_SETITEMCOUNT).empty());
    EXPECT_TRUE(boxes.seen().empty());
    EXPECT_EQ(0, script.badCloses()) << "no handle to close";
}

TEST_F(Refresh, FailedWalkShowsErrorThenPublishes0)
{
    ScriptedProcessServices script(ScriptedSnapshot::Distinct(4));
    RecordingWindow list;
    ShellState.listView = list.hwnd();
    RefreshProcessTable();
    list.Clear();

    MessageBoxWatcher boxes;
    script.Script(ScriptedSnapshot::FirstFails(ERROR_ACCESS_DENIED));
    RefreshProcessTable();

    ASSERT_EQ(1u, boxes.seen().size()) << boxes.Describe();
    EXPECT_EQ("33 5", boxes.seen()[0].text);
    EXPECT_EQ("33 5", boxes.seen()[0].caption);
    EXPECT_TRUE(ProcessTable.empty());
    EXPECT_EQ((std::vector<WPARAM>{0}), PublishedCounts(list));
    EXPECT_EQ(0, script.handlesOpen()) << "the snapshot is closed after the box";
}

TEST_F(Refresh, FailureWhileBoxIsOpenOpensNoSecond)
{
    ScriptedProcessServices script(ScriptedSnapshot::Distinct(3));
    RecordingWindow list;
    ShellState.listView = list.hwnd();
    RefreshProcessTable();
    script.Script(ScriptedSnapshot::FirstFails(ERROR_ACCESS_DENIED));
    MessageBoxWatcher boxes;

    int boxesDuringNestedRefresh = -1;
    size_t countsBeforeClose = 0;
    boxes.OnOpen([&](HWND box) {
        if (boxes.seen().size() == 1) {
            // As a timer tick would, inside the first box's modal loop.
            RefreshProcessTable();
            PumpMessages(50);
            boxesDuringNestedRefresh = boxes.openNow();
            countsBeforeClose = list.MessagesOf(LVM_SETITEMCOUNT).size();
        }
        MessageBoxWatcher::PressOk(box);
    });

    RefreshProcessTable();

    EXPECT_EQ(1, boxesDuringNestedRefresh);
    EXPECT_EQ(2u, countsBeforeClose) << "the nested refresh goes on to publish its count";
    EXPECT_EQ(1u, boxes.seen().size()) << boxes.Describe();
    EXPECT_EQ((std::vector<WPARAM>{3, 0}), PublishedCounts(list));
    EXPECT_EQ(0, script.handlesOpen());

    // Once the box is gone, the next failure is reported again.
    RefreshProcessTable();
    EXPECT_EQ(2u, boxes.seen().size());
}

TEST_F(Refresh, NestedRefreshLeavesRowsForOuterCount)
{
    ScriptedProcessServices script(ScriptedSnapshot::FirstFails(ERROR_ACCESS_DENIED));
    RecordingWindow list;
    ShellState.listView = list.hwnd();
    MessageBoxWatcher boxes;
    boxes.OnOpen([&](HWND box) {
        script.Script(ScriptedSnapshot::Distinct(3));
        RefreshProcessTable();
        MessageBoxWatcher::PressOk(box);
    });

    RefreshProcessTable();

    EXPECT_EQ(3u, ProcessTable.size());
    EXPECT_EQ((std::vector<WPARAM>{3}), PublishedCounts(list)) << "the outer refresh finds the count already shown";
}

class RefreshRealList : public Refresh {
protected:
    void SetUp() override
    {
        Refresh::SetUp();
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        parent_ = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
        list_ = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, 0, 0, 300,
                                300, parent_, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, list_);
        ShellState.listView = list_;
    }
    void TearDown() override
    {
        DestroyWindow(parent_);
        Refresh::TearDown();
    }
    int ItemCount() const { return ListItemCount(list_); }

    HWND parent_ = nullptr;
    HWND list_ = nullptr;
};

TEST_F(RefreshRealList, ReportsThePublishedCount)
{
    {
        ScriptedProcessServices script(ScriptedSnapshot::Distinct(7));
        RefreshProcessTable();
        EXPECT_EQ(7, ItemCount());
        script.Script(ScriptedSnapshot::CannotTake());
        RefreshProcessTable();
        EXPECT_EQ(7, ItemCount()) << "a failed snapshot leaves the old count";
    }
    RefreshProcessTable();
    EXPECT_GT(ItemCount(), 0);
    EXPECT_EQ(static_cast<int>(ProcessTable.size()), ItemCount());
}

// Processes that come and go must not move the rows under the pointer.
TEST_F(RefreshRealList, ScrollStaysWhereLeft)
{
    struct Case {
        ScriptedSnapshot next;
        int shift; // rows above the view that went
        const char *what;
    };
    ScriptedSnapshot lastGone = ScriptedSnapshot::Distinct(300);
    lastGone.records.pop_back();
    ScriptedSnapshot oneAdded = ScriptedSnapshot::Distinct(301);
    ScriptedSnapshot aboveGone = ScriptedSnapshot::Distinct(300);
    aboveGone.records.erase(aboveGone.records.begin() + 100);
    const Case cases[] = {
        {lastGone, 0, "the last process ends"},
        {oneAdded, 0, "a process starts"},
        {aboveGone, 1, "a process above the view ends"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedProcessServices script(ScriptedSnapshot::Distinct(300));
        RefreshProcessTable();
        SelectListRows(list_, {5});
        RECT item = {};
        item.left = LVIR_BOUNDS;
        SendMessageA(list_, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
        int top = static_cast<int>(SendMessageA(list_, LVM_GETTOPINDEX, 0, 0));
        SendMessageA(list_, LVM_SCROLL, 0, (216 - top) * (item.bottom - item.top));
        ASSERT_EQ(216, SendMessageA(list_, LVM_GETTOPINDEX, 0, 0));

        script.Script(c.next);
        RefreshProcessTable();

        top = static_cast<int>(SendMessageA(list_, LVM_GETTOPINDEX, 0, 0));
        EXPECT_TRUE(top == 216 || top == 216 - c.shift) << "top row " << top;
        ResetProgramState();
        ShellState.listView = list_;
    }
}

// The list in the real page, fed from scripted snapshots.
class PartialRepaint : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        KillTimer(ShellState.page, kRefreshTimerId); // the test decides when refreshes come
    }

    static ScriptedSnapshot Rows(int count, int renamed = -1, int removed = -1)
    {
        std::vector<ScriptedProcess> rows;
        for (int i = 0; i < count; ++i) {
            if (i == removed)
                continue;
            std::string name = (i == renamed ? "renamed" : "p") + std::to_string(i) + ".exe";
            rows.push_back(WithPath(1000 + 4 * i, name, "C:\\Programs\\" + name));
        }
        return ScriptedSnapshot::Of(rows);
    }

    // The list's pixels as they were last painted.
    std::vector<COLORREF> ListPixels() const
    {
        RECT client = {};
        GetClientRect(ShellState.listView, &client);
        HDC screen = GetDC(ShellState.listView);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, client.right, client.bottom, screen, 0, 0, SRCCOPY);
        std::vector<COLORREF> pixels;
        for (int y = 0; y < client.bottom; ++y)
            for (int x = 0; x < client.right; ++x)
                pixels.push_back(GetPixel(memory, x, y));
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(ShellState.listView, screen);
        return pixels;
    }

    std::vector<COLORREF> PixelsAfterFullRepaint() const
    {
        InvalidateRect(ShellState.listView, nullptr, TRUE);
        UpdateWindow(ShellState.listView);
        return ListPixels();
    }

    bool NothingToRepaint() const { return !GetUpdateRect(ShellState.listView, nullptr, FALSE); }

    // The whole list as it was last drawn: its rows, its header and its scroll
    // bar, which lies outside the client area. Read from the window's own
    // picture: the screen's may lag behind it.
    std::vector<COLORREF> ListWindowPixels() const
    {
        RECT outer = {};
        GetWindowRect(ShellState.listView, &outer);
        int width = outer.right - outer.left;
        int height = outer.bottom - outer.top;
        HDC screen = GetWindowDC(ShellState.listView);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
        std::vector<COLORREF> pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back(GetPixel(memory, x, y));
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(ShellState.listView, screen);
        return pixels;
    }

    // Everything of the list drawn again, its frame and scroll bar too.
    std::vector<COLORREF> WindowPixelsAfterForcedRepaint() const
    {
        RedrawWindow(ShellState.listView, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        return ListWindowPixels();
    }
};

TEST_F(PartialRepaint, ScreenMatchesTable)
{
    ScriptedProcessServices script(Rows(30));
    RefreshProcessTable();
    UpdateWindow(ShellState.listView);
    std::vector<COLORREF> before = ListPixels();

    struct Change {
        ScriptedSnapshot snapshot;
        const char *what;
    };
    const Change changes[] = {
        {Rows(30, 8), "a row in the middle renamed"},
        {Rows(30, 8, 12), "a row in the middle gone, the rest moved up"},
        {Rows(34, 8, 12), "rows added at the end"},
        {Rows(20), "rows gone at the end"},
        {Rows(20), "nothing changed"},
    };
    for (const Change &change : changes) {
        script.Script(change.snapshot);
        RefreshProcessTable();
        UpdateWindow(ShellState.listView);
        std::vector<COLORREF> painted = ListPixels();
        EXPECT_TRUE(painted == PixelsAfterFullRepaint()) << change.what;
    }
    EXPECT_FALSE(before == ListPixels()) << "the changes reached the screen";
}

// Scrolled to the end, a row that goes at the bottom makes the list scroll
// back by a row: every row in view moves, and none may stay drawn.
TEST_F(PartialRepaint, RowsGoneAtViewEndLeaveNothing)
{
    struct Case {
        int count;
        int gone;
        bool scrolledToEnd;
        const char *what;
    };
    const Case cases[] = {
        {400, 399, true, "400 rows, the bottom one ends"},
        {1000, 999, true, "1,000 rows, the bottom one ends"},
        {1000, 990, true, "1,000 rows, one in view ends"},
        {400, 399, false, "400 rows seen from the top, the last one ends"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedProcessServices script(Rows(c.count));
        RefreshProcessTable();
        SendMessageA(ShellState.listView, LVM_ENSUREVISIBLE, 0, FALSE);
        if (c.scrolledToEnd)
            SendMessageA(ShellState.listView, LVM_ENSUREVISIBLE, static_cast<WPARAM>(c.count - 1), FALSE);
        UpdateWindow(ShellState.listView);

        script.Script(Rows(c.count, -1, c.gone));
        RefreshProcessTable();
        UpdateWindow(ShellState.listView);
        std::vector<COLORREF> painted = ListPixels();
        std::vector<COLORREF> repainted = PixelsAfterFullRepaint();
        ASSERT_EQ(repainted.size(), painted.size());
        size_t differing = 0;
        for (size_t i = 0; i < painted.size(); ++i)
            differing += painted[i] != repainted[i];
        EXPECT_EQ(0u, differing) << "pixels that differ from a full repaint";
        ResetProcessMonitor();
    }
}

TEST_F(PartialRepaint, UnchangedRepaintsNothing)
{
    ScriptedProcessServices script(Rows(30));
    RefreshProcessTable();
    UpdateWindow(ShellState.listView);
    ASSERT_TRUE(NothingToRepaint());

    RefreshProcessTable();
    EXPECT_TRUE(NothingToRepaint());

    // A changed row is repainted within the refresh, before any input that
    // came meanwhile reaches the list.
    std::vector<COLORREF> before = ListPixels();
    script.Script(Rows(30, 3));
    RefreshProcessTable();
    EXPECT_TRUE(NothingToRepaint()) << "painted at once";
    std::vector<COLORREF> painted = ListPixels();
    EXPECT_FALSE(before == painted) << "the changed row reached the screen";
    EXPECT_TRUE(painted == PixelsAfterFullRepaint());
}

TEST_F(PartialRepaint, UnreadPathRepaintedTillRead)
{
    ScriptedSnapshot snapshot = Rows(10);
    snapshot.records[4].modulePath.clear();
    ScriptedProcessServices script(snapshot);
    RefreshProcessTable();
    UpdateWindow(ShellState.listView);
    ASSERT_TRUE(NothingToRepaint());

    // Its module list becomes readable: the next refresh paints the path.
    snapshot.records[4].modulePath = "C:\\Programs\\Late\\p4.exe";
    script.Script(snapshot);
    RefreshProcessTable();
    EXPECT_FALSE(NothingToRepaint());
    UpdateWindow(ShellState.listView);
    std::vector<COLORREF> painted = ListPixels();
    EXPECT_TRUE(painted == PixelsAfterFullRepaint());

    RefreshProcessTable();
    EXPECT_TRUE(NothingToRepaint()) << "once read, the row rests";
}

// Some processes never give a path: each refresh tries the row in view once
// more, and a try that fails repaints nothing.
TEST_F(PartialRepaint, UnreadablePathTriedWithoutRepaint)
{
    ScriptedSnapshot snapshot = Rows(10);
    snapshot.records[4].modulePath.clear();
    ScriptedProcessServices script(snapshot);
    RefreshProcessTable();
    UpdateWindow(ShellState.listView);
    ASSERT_EQ(1, script.moduleSnapshotsTaken() - 9) << "the nine readable rows are read once each";

    for (int refresh = 1; refresh <= 5; ++refresh) {
        RefreshProcessTable();
        EXPECT_TRUE(NothingToRepaint()) << "refresh " << refresh;
        EXPECT_EQ(1 + refresh, script.moduleSnapshotsTaken() - 9) << "refresh " << refresh;
    }
}

// A display request only answers, whoever makes it: an unread path that has
// become readable is neither read nor repainted by it; the next refresh does both.
TEST_F(PartialRepaint, CellRequestOnlyAnswers)
{
    ScriptedSnapshot snapshot = Rows(10);
    snapshot.records[4].modulePath.clear();
    ScriptedProcessServices script(snapshot);
    RefreshProcessTable();
    UpdateWindow(ShellState.listView);
    int taken = script.moduleSnapshotsTaken();

    snapshot.records[4].modulePath = "C:\\Programs\\Late\\p4.exe";
    script.Script(snapshot);
    for (int request = 0; request < 2; ++request)
        EXPECT_EQ("", ListCellText(ShellState.listView, 4, kColumnPath)) << "request " << request;
    EXPECT_EQ(taken, script.moduleSnapshotsTaken()) << "not read by a request";
    EXPECT_TRUE(NothingToRepaint()) << "nothing repainted by a request";

    RefreshProcessTable();
    EXPECT_FALSE(NothingToRepaint());
    UpdateWindow(ShellState.listView);
    EXPECT_EQ("C:\\Programs\\Late\\p4.exe", ListCellText(ShellState.listView, 4, kColumnPath));
    EXPECT_TRUE(ListPixels() == PixelsAfterFullRepaint());
}

// When the list scrolls back by itself because rows went at the end, all of
// it shows where it stands now, as the rows do: its scroll bar, and its
// header, whose end beside the scroll bar Wine leaves drawn as it was.
TEST_F(PartialRepaint, ScrollBarFollowsRowsGoneAtTheEnd)
{
    struct Case {
        int count;
        int gone;
        bool goneHighlighted; // as when End Process ended it
        const char *what;
    };
    const int page = static_cast<int>(SendMessageA(ShellState.listView, LVM_GETCOUNTPERPAGE, 0, 0));
    const Case cases[] = {
        {page + 1, page, false, "a row more than a page, the bottom one ends: no scroll bar is needed"},
        {page + 2, page + 1, false, "two rows more than a page, the bottom one ends"},
        {page + 2, page + 1, true, "two rows more than a page, the highlighted bottom one ends"},
        {40, 39, false, "40 rows, a page and a few, the bottom one ends"},
        {40, 39, true, "40 rows, the highlighted bottom one ends"},
        {60, 59, false, "60 rows, the bottom one ends"},
        {400, 399, false, "400 rows, the bottom one ends"},
        {400, 395, false, "400 rows, one in view ends"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedProcessServices script(Rows(c.count));
        RefreshProcessTable();
        SendMessageA(ShellState.listView, LVM_ENSUREVISIBLE, static_cast<WPARAM>(c.count - 1), FALSE);
        SelectListRows(ShellState.listView, c.goneHighlighted ? std::vector<int>{c.gone} : std::vector<int>{});
        UpdateWindow(ShellState.listView);
        int top = static_cast<int>(SendMessageA(ShellState.listView, LVM_GETTOPINDEX, 0, 0));

        script.Script(Rows(c.count, -1, c.gone));
        RefreshProcessTable();
        UpdateWindow(ShellState.listView);
        ASSERT_NE(top, SendMessageA(ShellState.listView, LVM_GETTOPINDEX, 0, 0)) << "the list scrolled back";
        std::vector<COLORREF> painted = ListWindowPixels();
        std::vector<COLORREF> repainted = WindowPixelsAfterForcedRepaint();
        ASSERT_EQ(repainted.size(), painted.size());
        RECT outer = {};
        GetWindowRect(ShellState.listView, &outer);
        const int width = outer.right - outer.left;
        size_t differing = 0;
        RECT where = {width, static_cast<LONG>(painted.size()), -1, -1};
        for (size_t i = 0; i < painted.size(); ++i) {
            if (painted[i] == repainted[i])
                continue;
            ++differing;
            int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
            where = RECT{std::min<LONG>(where.left, x), std::min<LONG>(where.top, y), std::max<LONG>(where.right, x),
                         std::max<LONG>(where.bottom, y)};
        }
        EXPECT_EQ(0u, differing) << "pixels that differ from a forced repaint, from (" << where.left << ", "
                                 << where.top << ") to (" << where.right << ", " << where.bottom << ") of "
                                 << width << " by " << outer.bottom - outer.top;
        ProcessTable.Reset();
    }
}

} // namespace
