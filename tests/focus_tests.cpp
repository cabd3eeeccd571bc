// The keyboard in the built program: typed letters, as the user types them,
// go to whichever window has the focus in the window that is in front, so
// these tests run with nothing beside them.
#include "tests/support/child_process.h"
#include "tests/support/message_pump.h"
#include "tests/support/process_windows.h"
#include "tests/support/remote_list_view.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The window that has the keyboard in another process's thread, as an
// automation client or a screen reader finds it.
HWND FocusOf(HWND window)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info))
        return nullptr;
    return info.hwndFocus;
}

// Letters as the keyboard gives them, to whichever window has the focus.
void TypeLetters(const char *letters)
{
    std::vector<INPUT> strokes;
    for (const char *at = letters; *at; ++at) {
        INPUT stroke = {};
        stroke.type = INPUT_KEYBOARD;
        stroke.ki.wVk = static_cast<WORD>(*at - 'a' + 'A');
        strokes.push_back(stroke);
        stroke.ki.dwFlags = KEYEVENTF_KEYUP;
        strokes.push_back(stroke);
    }
    SendInput(static_cast<UINT>(strokes.size()), strokes.data(), sizeof(INPUT));
}

// Waits for the list to highlight exactly that row; the highlight it has then.
int WaitForSelectedRow(HWND list, int row)
{
    int selected = -1;
    for (int waited = 0; waited < 3000; waited += 20) {
        selected = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        if (selected == row)
            break;
        Sleep(20);
    }
    return selected;
}

// Started, the list has the keyboard, so a name typed at once finds its row;
// and it has it again when the user comes back from another window.
TEST(Keyboard, ListHasItAtStartAndBack)
{
    ChildProcess child;
    ASSERT_TRUE(child.StartIdleAs(L"qzready.exe"));
    ChildProcess second;
    ASSERT_TRUE(second.StartIdleAs(L"qyback.exe"));
    ChildProcess program;
    ASSERT_TRUE(program.Start(ChildProcess::BesideTests("Ostrevane.exe")));
    HWND window = WaitForProcessWindow(program.pid(), "Ostrevane", 15000);
    ASSERT_NE(nullptr, window);
    HWND list = nullptr;
    for (int waited = 0; waited < 10000 && !(list && IsWindowVisible(window)); waited += 20) {
        list = ProgramListView(window);
        Sleep(20);
    }
    ASSERT_NE(nullptr, list);
    Sleep(300); // shown and settled
    RemoteListView remote(program.handle(), list);
    ASSERT_TRUE(remote.ok());
    int row = remote.RowOf(child.pid());
    int secondRow = remote.RowOf(second.pid());
    ASSERT_GE(row, 0);
    ASSERT_GE(secondRow, 0);

    EXPECT_EQ(list, FocusOf(window)) << "focus on " << FocusOf(window) << ", main window " << window;
    TypeLetters("qz");
    EXPECT_EQ(row, WaitForSelectedRow(list, row));

    // Another window takes the keyboard, then the user comes back.
    HWND other = CreateWindowExA(0, "STATIC", "elsewhere", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(nullptr, other);
    SetForegroundWindow(other);
    PumpMessages(100);
    SetForegroundWindow(window);
    PumpMessages(100);
    Sleep(200);
    EXPECT_EQ(list, FocusOf(window)) << "focus on " << FocusOf(window) << ", main window " << window;
    Sleep(1100); // a new search, not a continued one
    TypeLetters("qy");
    EXPECT_EQ(secondRow, WaitForSelectedRow(list, secondRow));
    DestroyWindow(other);

    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(program.WaitForExit(10000));
}

} // namespace
