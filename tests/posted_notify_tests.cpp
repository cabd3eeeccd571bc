// Another program can post WM_NOTIFY to the page, with a pointer into its own
// memory: no window procedure of the program gets it, whichever loop takes it
// from the queue.
#include "tests/support/child_process.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/message_box_watcher.h"
#include "tests/support/process_windows.h"
#include "tests/support/scripted_processes.h"
#include "app/startup.h"
#include "ui/processes_page.h"
#include "ui/window_system.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A small pointer, as a careless or hostile program would give.
const LPARAM kForeignPointer = 0x10;

// Polls another process's windows, as WaitForProcessWindow does.
bool WaitFor(const std::function<bool()> &done, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(20);
    }
    return true;
}

WNDPROC pageProc = nullptr;
int foreignNotifies = 0;

// Counts what would reach the page's own procedure, and keeps the foreign
// pointer from it.
LRESULT CALLBACK CountForeignNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY && lParam == kForeignPointer) {
        ++foreignNotifies;
        return 0;
    }
    return CallWindowProcA(pageProc, window, message, wParam, lParam);
}

// The real window with the filter that start-up installs.
class PostedNotify : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        KillTimer(ShellState.page, kRefreshTimerId);
        ShellState.postedNotifyFilter = InstallPostedNotifyFilter();
        ASSERT_NE(nullptr, ShellState.postedNotifyFilter);
        foreignNotifies = 0;
        pageProc = ReplaceWindowProc(ShellState.page, CountForeignNotify);
    }

    void PostForeignNotify() { ASSERT_TRUE(PostMessageA(ShellState.page, WM_NOTIFY, 0, kForeignPointer)); }

    // Nothing of it is left in the queue: a loop took it.
    bool NotifyTaken()
    {
        MSG message;
        return !PeekMessageA(&message, nullptr, WM_NOTIFY, WM_NOTIFY, PM_NOREMOVE);
    }
};

TEST_F(PostedNotify, OwnLoopHandsItToNoWindow)
{
    PostForeignNotify();
    PostQuitMessage(0);
    EXPECT_EQ(0, RunMessageLoop());
    EXPECT_EQ(0, foreignNotifies);
}

TEST_F(PostedNotify, FailureBoxLoopHandsItToNoWindow)
{
    ScriptedProcessServices script(ScriptedSnapshot::FirstFails(ERROR_ACCESS_DENIED));
    MessageBoxWatcher boxes;
    // Both taken by the box's loop, in the order posted.
    boxes.OnOpen([&](HWND box) {
        PostForeignNotify();
        MessageBoxWatcher::PressOk(box);
    });
    RefreshProcessTable();

    ASSERT_EQ(1u, boxes.seen().size()) << boxes.Describe();
    EXPECT_TRUE(NotifyTaken()) << "the box's loop took it";
    EXPECT_EQ(0, foreignNotifies);
}

TEST_F(PostedNotify, MoveLoopHandsItToNoWindow)
{
    PostForeignNotify();
    // Moving with the keyboard, as from the window menu: the window system's
    // own loop runs until Return.
    PostMessageA(window_, WM_KEYDOWN, VK_RETURN, 0);
    SendMessageA(window_, WM_SYSCOMMAND, SC_MOVE, 0);

    EXPECT_TRUE(NotifyTaken()) << "the move loop took it";
    EXPECT_EQ(0, foreignNotifies);
}

// The program as another program meets it, in its own loop and in the failure
// box's: it goes on, the box still ends when pressed, and it exits with 0.
TEST(Program, PostedNotifyLeavesItRunning)
{
    struct Case {
        const char *what;
        const char *program;
        bool boxOpen;
    };
    const Case cases[] = {
        {"the program's own loop", "Ostrevane.exe", false},
        {"the failure box's loop, whose walks fail from the first tick", "failing_walks.exe", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess program;
        ASSERT_TRUE(program.Start(ChildProcess::BesideTests(c.program)));
        HWND window = WaitForProcessWindow(program.pid(), "Ostrevane", 15000);
        ASSERT_NE(nullptr, window);
        HWND list = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (list = ProgramListView(window)) != nullptr; }, 15000));
        HWND box = nullptr;
        if (c.boxOpen) {
            box = WaitForProcessWindow(program.pid(), "#32770", 15000);
            ASSERT_NE(nullptr, box) << "the failure box";
        }

        ASSERT_TRUE(PostMessageA(GetParent(list), WM_NOTIFY, 0, kForeignPointer));
        if (box) {
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            EXPECT_TRUE(WaitFor([&] { return !IsWindow(box); }, 10000)) << "the box's loop goes on";
        }
        // Posted after it, so answered only once the notification was taken.
        PostMessageA(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        EXPECT_TRUE(WaitFor([&] { return IsZoomed(window) != FALSE; }, 10000)) << "the program answers";
        EXPECT_TRUE(program.IsRunning());

        PostMessageA(window, WM_CLOSE, 0, 0);
        ASSERT_TRUE(program.WaitForExit(10000));
        EXPECT_EQ(0u, program.ExitCode());
    }
}

} // namespace
