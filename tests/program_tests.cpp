/*
 * Starts built programs as separate processes, waits for their window, and checks them from
 * outside by its title and size, by their exit code and by the comctl32 they loaded.
 */
#include "tests/support/child_process.h"
#include "tests/support/process_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

std::string Lower(std::string text)
{
    // tolower is undefined for negative values other than EOF, which a plain char may hold, hence
    // the unsigned char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
    return text;
}

TEST(Program, OpensItsWindowAndExitsWithZeroWhenClosed)
{
    ChildProcess program;
    ASSERT_TRUE(program.Start(ChildProcess::BesideTests("Ostrevane.exe")));
    HWND window = WaitForProcessWindow(program.pid(), "Ostrevane", 15000);
    ASSERT_NE(nullptr, window);

    char title[64] = {};
    GetWindowTextA(window, title, sizeof title);
    EXPECT_STREQ("Ostrevane", title);
    RECT client = {};
    GetClientRect(window, &client);
    EXPECT_EQ(500, client.right);
    EXPECT_EQ(600, client.bottom);

    // Posted rather than sent, so the test does not block on the other process's close handling
    // and the wait below keeps its time limit.
    PostMessageA(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(program.WaitForExit(10000));
    EXPECT_EQ(0u, program.ExitCode());
}

// Which comctl32 a running program loaded: the version-6 assembly lives in winsxs.
std::string CommonControlsOf(const char *programName)
{
    ChildProcess program;
    if (!program.Start(ChildProcess::BesideTests(programName)))
        return "(not started)";
    if (!WaitForProcessWindow(program.pid(), "Ostrevane", 15000))
        return "(no window)";
    return Lower(ModulePathIn(program.pid(), "comctl32.dll"));
}

TEST(Program, ManifestLoadsCommonControlsVersionSix)
{
    std::string withManifest = CommonControlsOf("Ostrevane.exe");
    EXPECT_NE(std::string::npos, withManifest.find("\\winsxs\\")) << withManifest;
    EXPECT_NE(std::string::npos, withManifest.find("microsoft.windows.common-controls_6595b64144ccf1df_6.0"))
        << withManifest;

    std::string without = CommonControlsOf("Ostrevane_nomanifest.exe");
    // The check that follows passes for any text without winsxs, even "(not started)", so this one
    // first makes sure a module path was found.
    EXPECT_NE(std::string::npos, without.find("comctl32.dll")) << without;
    EXPECT_EQ(std::string::npos, without.find("\\winsxs\\")) << without;
}

} // namespace
