// The built program as a user's automation tool sees it: another process,
// reached only through its windows.
#include "process/cell_text.h"
#include "tests/support/child_process.h"
#include "tests/support/message_pump.h"
#include "tests/support/process_snapshot.h"
#include "tests/support/process_windows.h"
#include "tests/support/remote_list_view.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies what the window shows on screen into a .bmp beside the tests.
bool SaveWindowPicture(HWND window, const std::string &path)
{
    RECT r = {};
    GetWindowRect(window, &r);
    int width = r.right - r.left;
    int height = r.bottom - r.top;
    // The copy is taken from the screen, not from the window's own drawing, so whatever covers the
    // window at that moment is in the picture too.
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A positive height stores the rows bottom-up, the usual order in a .bmp file, so the bits can
    // be written out as they are.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a row is a whole number of DWORDs and needs no padding, which lets the loops and
    // the size below count width times height pixels.
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    // GDI may still hold the copy in its batch; the pixels are read directly only after it is
    // flushed.
    GdiFlush();
    // Opaque, so that viewers do not take the unused byte for transparency.
    DWORD *pixels = static_cast<DWORD *>(bits);
    for (DWORD i = 0; i < static_cast<DWORD>(width) * height; ++i)
        pixels[i] |= 0xFF000000u;

    DWORD imageSize = static_cast<DWORD>(width) * height * 4;
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    // The pixels follow both headers: 14 + 40 = 54 bytes. A picture of 2 by 2 pixels adds 16, for
    // a file of 70.
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + imageSize;
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    bool saved = out != INVALID_HANDLE_VALUE && WriteFile(out, &file, sizeof file, &written, nullptr) &&
                 WriteFile(out, &info.bmiHeader, sizeof info.bmiHeader, &written, nullptr) &&
                 WriteFile(out, bits, imageSize, &written, nullptr);
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);

    // A window that drew nothing would be one flat colour.
    const DWORD *pixel = static_cast<const DWORD *>(bits);
    bool varied = false;
    for (DWORD i = 1; i < static_cast<DWORD>(width) * height && !varied; ++i)
        varied = pixel[i] != pixel[0];

    // The bits belong to the bitmap, so every use of them comes before this, and a bitmap still
    // selected into a device context cannot be deleted.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return saved && varied;
}

TEST(Automation, ReadsListEndsChildAndCloses)
{
    ChildProcess program;
    ASSERT_TRUE(program.Start(ChildProcess::BesideTests("Ostrevane.exe")));
    HWND window = WaitForProcessWindow(program.pid(), "Ostrevane", 15000);
    ASSERT_NE(nullptr, window);
    // The window is visible to others while its children are still being made.
    HWND tabStrip = nullptr;
    HWND list = nullptr;
    HWND button = nullptr;
    // The handles are looked up afresh on each pass, the button inside the tab strip, until the
    // controls exist and the window is visible.
    ASSERT_TRUE(PumpUntil([&] {
        tabStrip = FindWindowExA(window, nullptr, "SysTabControl32", nullptr);
        list = ProgramListView(window);
        button = FindWindowExA(tabStrip, nullptr, "Button", "End Process");
        return list && button && IsWindowVisible(window);
    }, 10000));

    // List view messages that carry pointers are not translated between processes, so their
    // buffers have to lie in the program's own memory.
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, program.pid());
    ASSERT_NE(nullptr, process);
    {
        // The enclosing block destroys this reader before the process handle it was given is
        // closed.
        RemoteListView rows(process, list);
        ASSERT_TRUE(rows.ok());

        // The program refreshes on its own once a second; wait for a reading
        // that a snapshot beside it confirms.
        std::vector<SnapshotRow> shown;
        std::vector<SnapshotRow> snapshot;
        // Both sides are taken again on each pass, since a process may start or end between the
        // two readings.
        EXPECT_TRUE(PumpUntil([&] {
            snapshot = TakeSnapshot();
            shown = rows.Rows();
            return shown == snapshot;
        }, 5000)) << "the list never matched a snapshot";
        EXPECT_EQ(snapshot, shown);
        EXPECT_GE(rows.RowOf(program.pid()), 0) << "the program lists itself";

        ChildProcess child;
        ASSERT_TRUE(child.StartIdle());
        ASSERT_TRUE(PumpUntil([&] { return rows.RowOf(child.pid()) >= 0; }, 3000));
        int row = rows.RowOf(child.pid());
        EXPECT_EQ("idle_child.exe", rows.Text(row, kColumnImageName));
        // This test process started the child, so its own identifier is the parent expected.
        EXPECT_EQ(std::to_string(GetCurrentProcessId()), rows.Text(row, kColumnParentId));
        EXPECT_EQ(child.reportedPath(), rows.Text(row, kColumnPath));

        rows.Select(row);
        // Sent, not posted: the call returns once the program has handled the click. The child's
        // exit and the loss of its row are then waited for separately, as the row goes only with a
        // later refresh.
        SendMessageA(button, BM_CLICK, 0, 0);
        EXPECT_TRUE(child.WaitForExit(5000));
        EXPECT_EQ(1u, child.ExitCode());
        EXPECT_TRUE(PumpUntil([&] { return rows.RowOf(child.pid()) < 0; }, 3000));
        // A wait of 0 ms only asks: a timeout means the program has not exited.
        EXPECT_TRUE(WaitForSingleObject(program.handle(), 0) == WAIT_TIMEOUT) << "the program itself runs on";

        EXPECT_TRUE(SaveWindowPicture(window, ChildProcess::BesideTests("automation_window.bmp")));
    }
    CloseHandle(process);

    PostMessageA(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(program.WaitForExit(10000));
    EXPECT_EQ(0u, program.ExitCode());
}

} // namespace
