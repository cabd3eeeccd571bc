// Closing the main window ends the program with 0, even while the failure box,
// which has no owner, is open in front of it.
#include "tests/support/child_process.h"
#include "tests/support/list_access.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/message_box_watcher.h"
#include "tests/support/process_windows.h"
#include "tests/support/scripted_processes.h"
#include "app/startup.h"
#include "process/selection_tracking.h"
#include "ui/list_view.h"

#include <commctrl.h>
#include <gtest/gtest.h>

namespace {

class Close : public MainWindow {};

// The user closes the main window behind the box that a tick opened: the box
// ends with it, the refresh that opened the box touches no window that has
// gone, and the program's own loop ends with 0.
TEST_F(Close, BehindTheFailureBoxEndsTheLoopWith0)
{
    ScriptedProcessServices script(ScriptedSnapshot::Distinct(4));
    RefreshProcessTable();
    SelectListRows(ShellState.listView, {1, 2});
    script.Script(ScriptedSnapshot::FirstFails(ERROR_ACCESS_DENIED));
    MessageBoxWatcher boxes;
    HWND window = window_;
    boxes.OnOpen([window](HWND box) {
        if (IsWindow(window))
            PostMessageA(window, WM_CLOSE, 0, 0);
        else
            MessageBoxWatcher::PressOk(box);
    });

    EXPECT_EQ(0, RunMessageLoop());

    EXPECT_FALSE(IsWindow(window_));
    window_ = nullptr;
    ASSERT_EQ(1u, boxes.seen().size()) << boxes.Describe();
    EXPECT_EQ("33 5", boxes.seen()[0].text);
    EXPECT_EQ(0, boxes.openNow()) << "the box goes with the window";
    EXPECT_EQ(0, script.handlesOpen());
    EXPECT_EQ(nullptr, ShellState.listView) << "no handle of a window that has gone";

    int snapshots = script.processSnapshotsTaken();
    RefreshProcessTable();
    EXPECT_EQ(snapshots, script.processSnapshotsTaken()) << "a refresh after the window has gone does nothing";
    EXPECT_EQ(1u, boxes.seen().size()) << boxes.Describe();
}

// A list that has gone answers 0 to every message, which reads as its first
// row: every walk over its rows still ends.
TEST(ListWalk, EndsOnAListThatHasGone)
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_POPUP | LVS_REPORT | LVS_OWNERDATA, 0, 0, 300, 300, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, list);
    DestroyWindow(list);

    ListSelection shown = ReadListSelection(list);
    EXPECT_LE(shown.selectedRows.size(), 1u);
    EXPECT_EQ(-1, GetNextListItem(list, 0, LVNI_SELECTED));
}

// The same as a user meets it: the program's walks fail from the first tick
// on, and the main window is closed from outside while the box is open.
TEST(Program, ClosedBehindTheFailureBoxExitsWith0)
{
    ChildProcess program;
    ASSERT_TRUE(program.Start(ChildProcess::BesideTests("failing_walks.exe")));
    HWND window = WaitForProcessWindow(program.pid(), "Ostrevane", 15000);
    ASSERT_NE(nullptr, window);
    ASSERT_NE(nullptr, WaitForProcessWindow(program.pid(), "#32770", 15000)) << "the failure box";

    PostMessageA(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(program.WaitForExit(10000)) << "still running with no window";
    EXPECT_EQ(0u, program.ExitCode());
}

// Closed from outside while the window system's own move loop runs, which
// takes the quit message for itself.
TEST(Program, ClosedDuringTheMoveLoopExitsWith0)
{
    ChildProcess program;
    ASSERT_TRUE(program.Start(ChildProcess::BesideTests("Ostrevane.exe")));
    HWND window = WaitForProcessWindow(program.pid(), "Ostrevane", 15000);
    ASSERT_NE(nullptr, window);

    // Moving with the keyboard, as from the window menu, until Return.
    PostMessageA(window, WM_SYSCOMMAND, SC_MOVE, 0);
    PostMessageA(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(program.WaitForExit(10000)) << "still running with no window";
    EXPECT_EQ(0u, program.ExitCode());
}

} // namespace
