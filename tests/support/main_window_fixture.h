#pragma once

#include "app/main_window.h"
#include "app/program_state.h"
#include "app/shell_state.h"
#include "process/process_table.h"
#include "process/refresh.h"
#include "tests/support/message_pump.h"
#include "ui/window_system.h"

#include <gtest/gtest.h>

// The program's real main window, built in the test's process the way start-up
// builds it, shown and left to settle; destroyed with its children afterwards.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        instance_ = GetModuleHandleA(nullptr);
        SeedLayout(ShellState.layout, Dpi());
        ShellState.instance = instance_;
        // As start-up: the filter also tells when queued input was made.
        ShellState.postedNotifyFilter = InstallPostedNotifyFilter();
        ASSERT_TRUE(RegisterMainWindowClass(instance_));
        window_ = CreateMainWindow(instance_);
        ASSERT_NE(nullptr, window_);
        ShowWindow(window_, ShowCommand());
        PumpMessages(50);
    }

    // The DPI the layout is seeded at, as start-up reads it from the screen.
    virtual int Dpi() const { return kBaseDpi; }

    // How start-up was asked to show the window.
    virtual int ShowCommand() const { return SW_SHOWNORMAL; }

    void TearDown() override
    {
        if (window_)
            DestroyWindow(window_);
        PumpMessages(20);
        UnregisterClassA(kMainWindowClass, instance_);
        ResetProgramState();
    }

    // Resizes the main window so that its client area is width by height.
    void ResizeClientTo(int width, int height)
    {
        RECT outer = {0, 0, width, height};
        AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrA(window_, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrA(window_, GWL_EXSTYLE)));
        SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        PumpMessages(30);
    }

    SIZE ClientSize() const
    {
        RECT client = {};
        GetClientRect(window_, &client);
        return SIZE{client.right, client.bottom};
    }

    HINSTANCE instance_ = nullptr;
    HWND window_ = nullptr;
};
