// The keyboard in the built program: typed letters, as the user types them,
// go to whichever window has the focus in the window that is in front, so
// these tests run with nothing beside them.
#include "tests/support/child_process.h"
#include "tests/support/message_pump.h"
#include "tests/support/process_windows.h"
#include "tests/support/real_input.h"
#include "tests/support/remote_list_view.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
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
    RemoteListView remote(program.handle(), list);
    ASSERT_TRUE(remote.ok());
    int row = -1;
    int secondRow = -1;
    // Shown and settled: both listed, the window in front.
    PumpUntil([&] {
        row = remote.RowOf(child.pid());
        secondRow = remote.RowOf(second.pid());
        return row >= 0 && secondRow >= 0 && GetForegroundWindow() == window && FocusOf(window) == list;
    }, 15000);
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
    PumpUntil([&] { return GetForegroundWindow() == window && FocusOf(window) == list; }, 5000);
    EXPECT_EQ(list, FocusOf(window)) << "focus on " << FocusOf(window) << ", main window " << window;
    Sleep(1100); // a new search, not a continued one
    TypeLetters("qy");
    EXPECT_EQ(secondRow, WaitForSelectedRow(list, secondRow));
    DestroyWindow(other);

    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(program.WaitForExit(10000));
}

// The program started as the user starts it, shown, its list filled.
class RunningProgram : public ::testing::Test {
protected:
    void StartProgram(const char *fileName = "Ostrevane.exe")
    {
        ASSERT_TRUE(program_.Start(ChildProcess::BesideTests(fileName)));
        window_ = WaitForProcessWindow(program_.pid(), "Ostrevane", 15000);
        ASSERT_NE(nullptr, window_);
        ASSERT_TRUE(WaitFor([this] {
            list_ = ProgramListView(window_);
            return list_ && IsWindowVisible(window_) && GetForegroundWindow() == window_;
        }));
        HWND tabStrip = FindWindowExA(window_, nullptr, "SysTabControl32", nullptr);
        tabStrip_ = tabStrip;
        button_ = FindWindowExA(tabStrip, nullptr, "Button", nullptr);
        remote_ = std::make_unique<RemoteListView>(program_.handle(), list_);
        ASSERT_TRUE(remote_->ok());
    }

    void TearDown() override
    {
        remote_.reset();
        if (window_ && program_.IsRunning()) {
            PostMessageA(window_, WM_CLOSE, 0, 0);
            EXPECT_TRUE(program_.WaitForExit(10000));
        }
    }

    // Waits for the condition, with a limit a loaded machine does not reach.
    static bool WaitFor(const std::function<bool()> &done, DWORD limitMs = 15000)
    {
        for (DWORD start = GetTickCount(); GetTickCount() - start < limitMs; Sleep(20)) {
            if (done())
                return true;
        }
        return done();
    }

    // The row of the child's process, once a refresh has listed it.
    int RowOnceListed(const ChildProcess &child)
    {
        int row = -1;
        WaitFor([&] { return (row = remote_->RowOf(child.pid())) >= 0; });
        return row;
    }

    int FirstHighlightedRow() const
    {
        return static_cast<int>(SendMessageA(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    }

    std::vector<int> HighlightedRows() const
    {
        std::vector<int> rows;
        for (int row = FirstHighlightedRow(); row >= 0;) {
            rows.push_back(row);
            int next = static_cast<int>(SendMessageA(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED));
            row = next > row ? next : -1;
        }
        return rows;
    }

    // Types the name as the user does; true once the child's row, and only
    // it, is highlighted. The list finds a name typed after a pause afresh.
    bool TypeNameOf(const ChildProcess &child, const char *name)
    {
        DWORD since = GetTickCount() - lastTyped_;
        if (lastTyped_ && since < kSearchPauseMs)
            Sleep(kSearchPauseMs - since); // the list's own timer, not a state to wait for
        bool typed = TypeAsUser(name);
        lastTyped_ = GetTickCount();
        if (!typed)
            return false;
        return WaitFor([&] {
            int row = remote_->RowOf(child.pid());
            return row >= 0 && HighlightedRows() == std::vector<int>{row};
        });
    }

    // A tab's rectangle on the screen, asked of the tab strip in its own process.
    RECT TabOnScreen(int tab) const
    {
        RECT r = {};
        void *remote = VirtualAllocEx(program_.handle(), nullptr, sizeof r, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (!remote)
            return r;
        if (SendMessageA(tabStrip_, TCM_GETITEMRECT, static_cast<WPARAM>(tab), reinterpret_cast<LPARAM>(remote)))
            ReadProcessMemory(program_.handle(), remote, &r, sizeof r, nullptr);
        VirtualFreeEx(program_.handle(), remote, 0, MEM_RELEASE);
        MapWindowPoints(tabStrip_, HWND_DESKTOP, reinterpret_cast<POINT *>(&r), 2);
        return r;
    }

    // A row's rectangle on the screen, asked of the list in its own process.
    RECT RowOnScreen(int row) const
    {
        RECT r = {}; // left = LVIR_BOUNDS
        void *remote = VirtualAllocEx(program_.handle(), nullptr, sizeof r, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (!remote)
            return r;
        WriteProcessMemory(program_.handle(), remote, &r, sizeof r, nullptr);
        if (SendMessageA(list_, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote)))
            ReadProcessMemory(program_.handle(), remote, &r, sizeof r, nullptr);
        VirtualFreeEx(program_.handle(), remote, 0, MEM_RELEASE);
        MapWindowPoints(list_, HWND_DESKTOP, reinterpret_cast<POINT *>(&r), 2);
        return r;
    }

    // Longer than the pause after which the list starts a typed search anew.
    static const DWORD kSearchPauseMs = 1100;

    ChildProcess program_;
    HWND window_ = nullptr;
    HWND list_ = nullptr;
    HWND tabStrip_ = nullptr;
    HWND button_ = nullptr;
    std::unique_ptr<RemoteListView> remote_;
    DWORD lastTyped_ = 0;
};

using RealKeyboard = RunningProgram;

// A click on the button or on a tab takes the keyboard there; it comes back
// to the list, so the next name typed finds its row at once.
TEST_F(RealKeyboard, ClicksLeaveItOnTheList)
{
    ChildProcess first, second, third, fourth;
    ASSERT_TRUE(first.StartIdleAs(L"qaclick.exe"));
    ASSERT_TRUE(second.StartIdleAs(L"qbclick.exe"));
    ASSERT_TRUE(third.StartIdleAs(L"qcclick.exe"));
    ASSERT_TRUE(fourth.StartIdleAs(L"qdclick.exe"));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_GE(RowOnceListed(fourth), 0);

    // Typed, the first is highlighted; End Process ends it; the next typed
    // name is found; so after each tab.
    ASSERT_TRUE(TypeNameOf(first, "qa"));
    ASSERT_TRUE(ClickAsUser(button_));
    EXPECT_TRUE(first.WaitForExit(10000)) << "End Process ended the highlighted process";
    EXPECT_TRUE(TypeNameOf(second, "qb")) << "after a click on End Process";
    EXPECT_EQ(list_, FocusOf(window_)) << "after a click on End Process";

    struct Tab {
        int position;
        const char *label;
        const ChildProcess &child;
        const char *name;
    };
    const Tab tabs[] = {
        {1, "Startup", third, "qc"},
        {3, "Service", fourth, "qd"},
        {0, "Processes", second, "qb"},
    };
    for (const Tab &tab : tabs) {
        RECT r = TabOnScreen(tab.position);
        ASSERT_LT(r.left, r.right) << tab.label;
        ASSERT_TRUE(ClickAsUser(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
        EXPECT_TRUE(WaitFor([&] {
            return SendMessageA(tabStrip_, TCM_GETCURSEL, 0, 0) == tab.position;
        })) << "the click reached the " << tab.label << " tab";
        EXPECT_TRUE(TypeNameOf(tab.child, tab.name)) << "after a click on the " << tab.label << " tab";
        EXPECT_EQ(list_, FocusOf(window_)) << "after a click on the " << tab.label << " tab";
    }
    EXPECT_TRUE(second.IsRunning() && third.IsRunning() && fourth.IsRunning());
}

// Minimised and restored, the window gives the keyboard back to the list,
// whatever the user clicked last.
TEST_F(RealKeyboard, ListHasItAfterRestore)
{
    ChildProcess child;
    ASSERT_TRUE(child.StartIdleAs(L"qrestore.exe"));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_GE(RowOnceListed(child), 0);
    RECT tab = TabOnScreen(2);
    ASSERT_TRUE(ClickAsUser(POINT{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2}));
    ASSERT_TRUE(WaitFor([&] { return SendMessageA(tabStrip_, TCM_GETCURSEL, 0, 0) == 2; }));
    ShowWindow(window_, SW_MINIMIZE);
    ASSERT_TRUE(WaitFor([&] { return IsIconic(window_) != FALSE; }));
    ShowWindow(window_, SW_RESTORE);
    ASSERT_TRUE(WaitFor([&] { return !IsIconic(window_) && GetForegroundWindow() == window_; }));
    EXPECT_TRUE(WaitFor([&] { return FocusOf(window_) == list_; }, 3000))
        << "focus on " << FocusOf(window_) << ", main window " << window_;
    EXPECT_TRUE(TypeNameOf(child, "qre"));
}

// The failure box takes the keyboard while it is open; closed with the key a
// user presses, it leaves the keyboard on the list, even when a click on End
// Process opened it (its refresh failed).
TEST_F(RealKeyboard, ListHasItAfterTheFailureBoxCloses)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram("failing_walks.exe"));
    ASSERT_TRUE(ClickAsUser(button_));
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (HWND candidate : ProcessWindows(program_.pid(), "#32770"))
            if (IsWindowVisible(candidate))
                box = candidate;
        return box && GetForegroundWindow() == box;
    }));
    ASSERT_TRUE(PressKeyAsUser("Return"));
    // The next tick's failure opens the box again: the keyboard must be on
    // the list between the two.
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(box) && FocusOf(window_) == list_; }, 5000))
        << "focus on " << FocusOf(window_) << ", main window " << window_ << ", list " << list_;
    // The next box is closed by the program's end.
}

// Delete on the list does what End Process does: the highlighted row's
// process ends, and nothing else.
TEST_F(RealKeyboard, DeleteEndsTheHighlightedProcessOnly)
{
    ChildProcess above, target, below;
    ASSERT_TRUE(above.StartIdleAs(L"qeabove.exe"));
    ASSERT_TRUE(target.StartIdleAs(L"qfdelete.exe"));
    ASSERT_TRUE(below.StartIdleAs(L"qgbelow.exe"));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_GE(RowOnceListed(below), 0);
    ASSERT_TRUE(TypeNameOf(target, "qf"));

    ASSERT_TRUE(PressKeyAsUser("Delete"));
    EXPECT_TRUE(target.WaitForExit(10000)) << "Delete ended the highlighted process";
    // The refresh after End Process's pause has dropped it from the list.
    EXPECT_TRUE(WaitFor([&] { return remote_->RowOf(target.pid()) < 0; }));
    EXPECT_TRUE(above.IsRunning());
    EXPECT_TRUE(below.IsRunning());
    EXPECT_TRUE(program_.IsRunning());
    EXPECT_EQ(list_, FocusOf(window_));
}

// Keys the system has received, counted as a low-level hook sees them: the
// auto-repeat of a held key arrives as more presses.
struct KeyPresses {
    static LRESULT CALLBACK Hook(int code, WPARAM message, LPARAM lParam)
    {
        const auto *key = reinterpret_cast<const KBDLLHOOKSTRUCT *>(lParam);
        if (code == HC_ACTION && message == WM_KEYDOWN && key->vkCode == VK_DELETE)
            ++deletes;
        return CallNextHookEx(nullptr, code, message, lParam);
    }
    static int deletes;
};
int KeyPresses::deletes = 0;

// Held down, Delete repeats: only its first press ends a process, though
// another row is still highlighted when the repeats come.
TEST_F(RealKeyboard, HeldDeleteEndsOneProcess)
{
    ChildProcess first, second;
    ASSERT_TRUE(first.StartIdleAs(L"qhheld.exe"));
    ASSERT_TRUE(second.StartIdleAs(L"qiheld.exe"));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    int secondRow = RowOnceListed(second);
    int firstRow = remote_->RowOf(first.pid());
    ASSERT_LT(firstRow, secondRow) << "started one after the other, listed so";
    ASSERT_TRUE(TypeNameOf(first, "qh"));
    // Ctrl+click adds the second's row to the highlight.
    RECT r = RowOnScreen(secondRow);
    char click[96];
    std::snprintf(click, sizeof click, "mousemove %ld %ld keydown ctrl click 1 keyup ctrl", r.left + 20,
                  (r.top + r.bottom) / 2);
    ASSERT_TRUE(RunXdotool(click));
    ASSERT_TRUE(WaitFor([&] { return HighlightedRows() == std::vector<int>{firstRow, secondRow}; }));

    // The hook is called through this thread's messages.
    KeyPresses::deletes = 0;
    HHOOK hook = SetWindowsHookExA(WH_KEYBOARD_LL, KeyPresses::Hook, GetModuleHandleA(nullptr), 0);
    ASSERT_NE(nullptr, hook);
    ASSERT_TRUE(HoldKeyAsUser("Delete"));
    bool repeated = PumpUntil([&] { return KeyPresses::deletes >= 8; }, 15000);
    EXPECT_TRUE(ReleaseKeyAsUser("Delete"));
    PumpMessages(50);
    UnhookWindowsHookEx(hook);
    EXPECT_TRUE(repeated) << KeyPresses::deletes << " presses of Delete while it was held";

    EXPECT_TRUE(first.WaitForExit(10000)) << "the first press ended the first highlighted process";
    // Every repeat has reached the program once it waits for input again.
    EXPECT_EQ(0u, WaitForInputIdle(program_.handle(), 10000));
    EXPECT_TRUE(WaitFor([&] { return remote_->RowOf(first.pid()) < 0; }));
    EXPECT_TRUE(second.IsRunning()) << "a repeat ended the next highlighted process";
    EXPECT_TRUE(program_.IsRunning());
}

} // namespace
