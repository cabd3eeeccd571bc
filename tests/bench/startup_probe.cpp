// Start-up, measured from outside: from just before the process is created to
// the first painted row of the program's list (read from the screen), to the
// same for the start-up floor (the same window tree, one walk, nothing else)
// bare and showing the paths of the rows in view, as the program does, and to
// the floor program's first walk (it says so on its standard output). The
// programs are the ones beside this probe: scripts/bench-at-rest.sh puts the
// release exe and floors built as it is there. Each run starts them in turn,
// in an order that moves by one each run. A benchmark, not a test; the
// program against the floor that shows the same cells has a target, and the
// report says whether it holds. Usage: startup_probe RUNS [REPORT_FILE]
#include "tests/support/child_process.h"
#include "tests/support/process_windows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double NowMs()
{
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

HWND FindProgramWindow(DWORD processId)
{
    return WaitForProcessWindow(processId, "Ostrevane", 0);
}

// True once the list's first row shows text: in the band below the column
// headings, some dark pixels (text) on a mostly light ground (the list drawn).
bool FirstRowPainted(HWND list)
{
    if (!IsWindowVisible(list))
        return false;
    RECT listRect = {};
    GetWindowRect(list, &listRect);
    int top = listRect.top + 2;
    if (HWND header = FindWindowExA(list, nullptr, "SysHeader32", nullptr)) {
        RECT headerRect = {};
        GetWindowRect(header, &headerRect);
        top = headerRect.bottom + 1;
    }
    int width = std::min(300L, listRect.right - listRect.left - 4);
    const int height = 12;
    if (width <= 0 || top + height > listRect.bottom)
        return false;

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, listRect.left + 2, top, SRCCOPY);
    int dark = 0;
    int light = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            COLORREF c = GetPixel(memory, x, y);
            int level = (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3;
            dark += level < 96;
            light += level > 200;
        }
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return dark >= 8 && light * 2 > width * height;
}

struct ProgramStart {
    double windowMs = -1;
    double firstRowMs = -1;
};

ProgramStart TimeProgramStart(const char *programName, const char *arguments = "")
{
    ProgramStart result;
    ChildProcess program;
    double start = NowMs();
    if (!program.Start(ChildProcess::BesideTests(programName), arguments))
        return result;
    HWND window = nullptr;
    HWND list = nullptr;
    while (NowMs() - start < 15000) {
        if (!window && (window = FindProgramWindow(program.pid())))
            result.windowMs = NowMs() - start;
        if (window && !list)
            list = ProgramListView(window);
        if (list && FirstRowPainted(list)) {
            result.firstRowMs = NowMs() - start;
            break;
        }
        Sleep(1);
    }
    if (window) {
        PostMessageA(window, WM_CLOSE, 0, 0);
        program.WaitForExit(5000);
    }
    return result;
}

double TimeFloorFirstWalk()
{
    ChildProcess floor;
    double start = NowMs();
    if (!floor.Start(ChildProcess::BesideTests("floor_program.exe")))
        return -1;
    std::string line = floor.ReadLine(15000);
    return line == "walked" ? NowMs() - start : -1;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    FILE *report = argc > 2 ? std::fopen(argv[2], "w") : nullptr;
    std::vector<double> windows, rows, walks, bareRows, pathRows;
    for (int run = 0; run < runs; ++run) {
        for (int turn = 0; turn < 3; ++turn) {
            switch ((run + turn) % 3) {
            case 0: {
                ProgramStart program = TimeProgramStart("Ostrevane.exe");
                windows.push_back(program.windowMs);
                rows.push_back(program.firstRowMs);
                break;
            }
            case 1:
                bareRows.push_back(TimeProgramStart("startup_floor.exe").firstRowMs);
                break;
            default:
                pathRows.push_back(TimeProgramStart("startup_floor.exe", "--paths").firstRowMs);
            }
            Sleep(500);
        }
        walks.push_back(TimeFloorFirstWalk());
        Sleep(500);
    }
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    const double target = 1.1;
    const double sameCells = Median(rows) / Median(pathRows);
    char text[1024];
    std::snprintf(text, sizeof text,
                  "Start-up, median of %d runs (ms from just before process creation)\n"
                  "program: window found %.0f, first row painted %.0f\n"
                  "floor program: first walk done %.0f\n"
                  "start-up floor at %d DPI (same window tree, one walk): first row painted %.0f\n"
                  "start-up floor with paths at %d DPI (and the paths of the rows in view): first row painted %.0f\n"
                  "program's first row / start-up floor's at %d DPI: %.2f (no target)\n"
                  "program's first row / start-up floor with paths at %d DPI: %.2f, target at most %.1f: %s\n",
                  runs, Median(windows), Median(rows), Median(walks), dpi, Median(bareRows), dpi, Median(pathRows),
                  dpi, Median(rows) / Median(bareRows), dpi, sameCells, target,
                  sameCells <= target ? "holds" : "misses");
    std::fputs(text, stdout);
    if (report) {
        std::fputs(text, report);
        std::fclose(report);
    }
    return 0;
}
