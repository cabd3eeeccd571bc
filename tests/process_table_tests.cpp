/*
 * Drives RefreshProcessTable and checks what it leaves behind: the rows in ProcessTable and the
 * item count sent to the window in ShellState.listView. Some tests read the real system beside a
 * child they start; others put ScriptedProcessServices in place, which sets the records and
 * failures a refresh meets and counts its handles. A RecordingWindow keeps the messages meant for
 * the list, while the last fixture uses a real list view. Table and shell state are global, so
 * each test resets them.
 */
#include "app/shell_state.h"
#include "process/path_cache.h"
#include "process/process_table.h"
#include "tests/support/child_process.h"
#include "tests/support/message_box_watcher.h"
#include "tests/support/message_pump.h"
#include "tests/support/recording_window.h"
#include "tests/support/scripted_processes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The identifiers in table order, so comparing them with an expected list checks the order of the
// rows as well as their presence.
std::vector<DWORD> TableIds()
{
    std::vector<DWORD> ids;
    for (const PROCESSENTRY32 &row : ProcessTable)
        ids.push_back(row.th32ProcessID);
    return ids;
}

// Counts rather than searches: a row entered twice gives 2 and a missing one 0, and both fail a
// check for 1.
int RowsWithId(DWORD processId)
{
    int count = 0;
    for (const PROCESSENTRY32 &row : ProcessTable)
        count += row.th32ProcessID == processId;
    return count;
}

// The counts in the order they were sent. A refresh that sends nothing adds no entry, which tells
// it apart from one that publishes zero.
std::vector<WPARAM> PublishedCounts(const RecordingWindow &list)
{
    std::vector<WPARAM> counts;
    for (const RecordedMessage &m : list.MessagesOf(LVM_SETITEMCOUNT)) {
        // Only the rows that changed are repainted, so the list is not told to repaint them all.
        EXPECT_EQ(LVSICF_NOINVALIDATEALL, m.lParam);
        counts.push_back(m.wParam);
    }
    return counts;
}

// Resets the global state on both sides of a test, so that no rows or window handle left by one
// reach the next. A test that wants the count messages sets ShellState.listView itself.
class ProcessTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProcessTable.clear();
        ForgetPathsOfGoneProcesses();
        ShellState = ShellStateRecord{};
    }
    void TearDown() override
    {
        ProcessTable.clear();
        ForgetPathsOfGoneProcesses();
        ShellState = ShellStateRecord{};
    }
};

TEST_F(ProcessTableTest, RealChildAppearsOnceWithItsParentAndGoesOnceEnded)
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

TEST_F(ProcessTableTest, RealTableHasNoDuplicateIds)
{
    RefreshProcessTable();
    std::vector<DWORD> ids = TableIds();
    ASSERT_FALSE(ids.empty());
    for (DWORD id : ids)
        EXPECT_EQ(1, RowsWithId(id)) << "pid " << id;
}

// Identifier 10 comes three times. Its threads go 2, 9, 11 and its usage 1, 5, 6, so the last
// record decides both, while the name and parent 1 stay from the first. Five records thus make
// three rows, and 3 is published.
TEST_F(ProcessTableTest, DuplicateIdsFoldIntoTheFirstRowWithTheLaterCounters)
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
    EXPECT_EQ((std::vector<WPARAM>{3}), PublishedCounts(list));
    EXPECT_EQ(0, script.handlesOpen());
}

// Covers one row, where swapping first and last changes nothing, up to 300.
TEST_F(ProcessTableTest, DistinctRecordsGiveTheirRowsInSnapshotOrder)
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
        // The count goes to the list once; an unchanged count is not sent again.
        EXPECT_EQ((std::vector<WPARAM>{static_cast<WPARAM>(count)}), PublishedCounts(list));
        EXPECT_EQ(3, script.processSnapshotsTaken());
        EXPECT_EQ(0, script.handlesOpen());
        EXPECT_EQ(0, script.badCloses());
    }
}

// An earlier good refresh fills four rows, so an empty table afterwards shows that the failure
// removed them. The list is told nothing, not even zero.
TEST_F(ProcessTableTest, SnapshotThatCannotBeTakenEmptiesTheTableAndPublishesNothing)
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

// Here the snapshot exists but its walk fails at the first record, so there is a handle to close,
// a box to show and a zero to publish. The 5 in the expected text is ERROR_ACCESS_DENIED.
TEST_F(ProcessTableTest, WalkThatCannotStartShowsItsErrorThenPublishesZero)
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

// The first refresh publishes 3. The failing one opens a box, and while that is open a nested
// failing refresh publishes 0, which makes two messages. When the outer refresh resumes, 0 is
// already the published count, so it adds no third.
TEST_F(ProcessTableTest, FailingRefreshWhileTheBoxIsOpenOpensNoSecondBox)
{
    ScriptedProcessServices script(ScriptedSnapshot::Distinct(3));
    RecordingWindow list;
    ShellState.listView = list.hwnd();
    RefreshProcessTable();
    script.Script(ScriptedSnapshot::FirstFails(ERROR_ACCESS_DENIED));
    MessageBoxWatcher boxes;

    // Starts at a value no count of boxes can have, so the check below fails if the callback never
    // ran.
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

// The nested refresh succeeds and leaves three rows. The outer one, whose walk failed, must keep
// them when it resumes; publishing a zero of its own would leave the list empty over a full table.
TEST_F(ProcessTableTest, RefreshNestedInTheBoxLeavesItsRowsForTheOuterCount)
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

class RealListViewTest : public ProcessTableTest {
protected:
    void SetUp() override
    {
        ProcessTableTest::SetUp();
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        parent_ = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
        // With LVS_OWNERDATA the list stores no rows of its own, so LVM_GETITEMCOUNT answers with
        // the number last set by LVM_SETITEMCOUNT.
        list_ = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, 0, 0, 300,
                                300, parent_, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, list_);
        ShellState.listView = list_;
    }
    void TearDown() override
    {
        DestroyWindow(parent_);
        ProcessTableTest::TearDown();
    }
    int ItemCount() const { return static_cast<int>(SendMessageA(list_, LVM_GETITEMCOUNT, 0, 0)); }

    HWND parent_ = nullptr;
    HWND list_ = nullptr;
};

TEST_F(RealListViewTest, ReportsThePublishedCount)
{
    {
        ScriptedProcessServices script(ScriptedSnapshot::Distinct(7));
        RefreshProcessTable();
        EXPECT_EQ(7, ItemCount());
        script.Script(ScriptedSnapshot::CannotTake());
        RefreshProcessTable();
        EXPECT_EQ(7, ItemCount()) << "a failed snapshot leaves the old count";
    }
    // The scripted services ended with the block above, so this refresh has to replace the stale 7
    // with the size of a new table.
    RefreshProcessTable();
    EXPECT_GT(ItemCount(), 0);
    EXPECT_EQ(static_cast<int>(ProcessTable.size()), ItemCount());
}

} // namespace
