// Median cost of one table refresh for scripted snapshots of growing size and
// for the real snapshot. Prints a table; not a test.
#include "process/process_table.h"
#include "tests/support/scripted_processes.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double NowMicroseconds()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

template <typename Work>
double MedianMicroseconds(int runs, Work work)
{
    std::vector<double> costs;
    for (int i = 0; i < runs; ++i) {
        double start = NowMicroseconds();
        work();
        costs.push_back(NowMicroseconds() - start);
    }
    std::sort(costs.begin(), costs.end());
    return costs[costs.size() / 2];
}

} // namespace

int main()
{
    std::printf("%-22s %14s\n", "snapshot", "median us");
    for (int count : {100, 1000, 10000}) {
        ScriptedProcessServices script(ScriptedSnapshot::Distinct(count));
        int runs = count >= 10000 ? 5 : 31;
        double cost = MedianMicroseconds(runs, RefreshProcessTable);
        std::printf("scripted %-13d %14.1f\n", count, cost);
    }
    double real = MedianMicroseconds(31, RefreshProcessTable);
    std::printf("real (%zu processes)%*s %14.1f\n", ProcessTable.size(), 2, "", real);
    return 0;
}
