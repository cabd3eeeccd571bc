/*
 * Checks the main window from outside, through Win32 calls on its class, styles, size and closing,
 * and then what RunProgram returns when start-up fails. The first group works on the window in
 * window_ and reads the layout and process table that the program shares through globals. The
 * second calls RunProgram itself after blocking one step of start-up, and clears those globals and
 * the window class after each test.
 */
#include "app/startup.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/process_windows.h"

namespace {

TEST_F(MainWindowTest, ClassAndWindowAreTheProgramsOwn)
{
    char text[64] = {};
    GetClassNameA(window_, text, sizeof text);
    EXPECT_STREQ("Ostrevane", text);
    GetWindowTextA(window_, text, sizeof text);
    EXPECT_STREQ("Ostrevane", text);

    EXPECT_EQ(static_cast<ULONG_PTR>(CS_DBLCLKS), GetClassLongPtrA(window_, GCL_STYLE));
    LOGBRUSH brush = {};
    auto background = reinterpret_cast<HBRUSH>(GetClassLongPtrA(window_, GCLP_HBRBACKGROUND));
    // GetObjectA gives the full size only for a real brush; a system colour number cast to HBRUSH
    // would fail here.
    ASSERT_EQ(static_cast<int>(sizeof brush), GetObjectA(background, sizeof brush, &brush));
    EXPECT_EQ(static_cast<UINT>(BS_SOLID), brush.lbStyle);
    // A COLORREF holds blue, green, red from the high byte down, so this is red 236, green 233,
    // blue 216.
    EXPECT_EQ(0x00D8E9ECu, brush.lbColor);
    EXPECT_NE(0u, GetClassLongPtrA(window_, GCLP_HICON));
    EXPECT_NE(0u, GetClassLongPtrA(window_, GCLP_HCURSOR));
}

TEST_F(MainWindowTest, StartsWithA500By600ClientAreaAndNoMinimiseBox)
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
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so a nonzero result would not prove both.
    EXPECT_EQ(static_cast<DWORD>(WS_CAPTION), style & WS_CAPTION) << "an overlapped window gets a caption";
    EXPECT_TRUE(IsWindowVisible(window_));
}

TEST_F(MainWindowTest, EveryResizeRerunsTheLayout)
{
    ResizeClientTo(800, 400);
    // A reference, so the checks after each later resize see the current layout.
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
    // The maximised size depends on the screen, so the layout is compared with the client area
    // itself.
    SIZE client = ClientSize();
    EXPECT_EQ(client.cx, layout.clientWidth);
    EXPECT_EQ(client.cy, layout.clientHeight);
}

TEST_F(MainWindowTest, CreationFillsTheProcessTable)
{
    int ownRows = 0;
    for (const PROCESSENTRY32 &row : ProcessTable)
        ownRows += row.th32ProcessID == GetCurrentProcessId();
    EXPECT_EQ(1, ownRows);
}

TEST_F(MainWindowTest, CloseDestroysTheWindowAndPostsQuitWithZero)
{
    SendMessageA(window_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window_));
    window_ = nullptr;

    MSG message;
    bool quit = false;
    // PeekMessageA hands out WM_QUIT like any other message. Draining the queue also keeps the
    // quit from ending a message loop in a later test.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quit = true;
            EXPECT_EQ(0u, message.wParam);
        }
    }
    EXPECT_TRUE(quit);
}

// Start-up failures must not look like a normal close.
class StartupFailureTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // A class left registered would make the next RunProgram in this process fail for the
        // wrong reason.
        UnregisterClassA(kMainWindowClass, GetModuleHandleA(nullptr));
        ShellState = ShellStateRecord{};
        ProcessTable.clear();
    }
};

TEST_F(StartupFailureTest, ClassThatCannotBeRegisteredEndsWithOne)
{
    WNDCLASSA taken = {};
    taken.lpfnWndProc = DefWindowProcA;
    taken.hInstance = GetModuleHandleA(nullptr);
    taken.lpszClassName = kMainWindowClass;
    // With the name taken for this module, the program's own registration must fail.
    ASSERT_NE(0, RegisterClassA(&taken));

    EXPECT_EQ(1, RunProgram(GetModuleHandleA(nullptr), SW_SHOWNORMAL));
    EXPECT_EQ(nullptr, WaitForProcessWindow(GetCurrentProcessId(), kMainWindowClass, 0));
}

// A nonzero answer to HCBT_CREATEWND makes the window's creation fail. The class may be an atom
// instead of a string, so that is ruled out before comparing; other windows pass on.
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

TEST_F(StartupFailureTest, MainWindowThatCannotBeCreatedEndsWithOneAtOnce)
{
    HHOOK hook = SetWindowsHookExA(WH_CBT, RefuseMainWindow, nullptr, GetCurrentThreadId());
    ASSERT_NE(nullptr, hook);
    // Were the failure missed, the call could stay in its message loop and never return.
    int code = RunProgram(GetModuleHandleA(nullptr), SW_SHOWNORMAL);
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(1, code);
}

} // namespace
