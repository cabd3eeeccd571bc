// The main of the test programs whose tests make windows: GoogleTest's, with
// one check first that a window can be made at all. Without an X display Wine
// makes none, and each fixture would otherwise fail on its first null window
// with nothing to say why. With --display-check alone it makes that check and
// nothing else, for CTest: the test Display.WindowsCanBeMade, which every
// test that makes windows needs, so that without a display CTest says so once
// and runs none of them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The command that runs the same tests with a display: the script starts a
// virtual one when there is none.
std::string RunWithDisplayCommand()
{
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string program = path;
    program = program.substr(program.find_last_of("\\/") + 1);
    if (program.size() > 4 && program.compare(program.size() - 4, 4, ".exe") == 0)
        program.resize(program.size() - 4);
    std::string command = "bash scripts/run-test.sh ";
#ifdef _WIN64
    command += "--shape tests-64-on-64 ";
#endif
    command += program;
    const std::string filter = GTEST_FLAG_GET(filter);
    if (filter != "*")
        command += " --gtest_filter=" + filter;
    return command;
}

// Whether a window can be made: with no X display, Wine makes none.
bool WindowsCanBeMade()
{
    HWND probe =
        CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!probe)
        return false;
    DestroyWindow(probe);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::string(argv[1]) == "--display-check") {
        if (WindowsCanBeMade()) {
            std::printf("windows can be made\n");
            return 0;
        }
        std::printf("no usable X display for the tests' windows: run them through "
                    "`bash scripts/run-test.sh ctest [-R NAME]`, which provides one\n");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no window; running them does.
    if (!GTEST_FLAG_GET(list_tests) && !WindowsCanBeMade()) {
        char display[256] = "";
        const bool named = GetEnvironmentVariableA("DISPLAY", display, sizeof display) > 0;
        std::printf("%s%s%s for this test's windows: run it through `%s`, which provides one\n",
                    named ? "no usable X display (DISPLAY=" : "no X display", named ? display : "", named ? ")" : "",
                    RunWithDisplayCommand().c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
