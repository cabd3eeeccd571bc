// The End Process simulation: a fixed budget of seeds in the test run; more
// seeds, more steps or one seed alone through the environment:
//   OSTREVANE_SIMULATION_SEED   first seed (default 1)
//   OSTREVANE_SIMULATION_SEEDS  how many seeds (default: the budget's, or 1 when a seed is given);
//                               without a first seed, that many of the budget's
//   OSTREVANE_SIMULATION_PART   I/N: the budget's seeds I, I + N, ... only
//   OSTREVANE_SIMULATION_MEET   combinations of the met table that must be met, separated by ';'
//                               (the whole budget must meet every one its screen can)
//   OSTREVANE_SIMULATION_STEPS  steps of each (default 300)
//   OSTREVANE_SIMULATION_TRACE  set: every event to standard error as it happens
//   OSTREVANE_SIMULATION_PROGRESS  set: a line a seed as it ends, with its trace, for the campaign
//   OSTREVANE_SIMULATION_KNOWN_FAULTS  set: the seeds of known faults run too
#include "tests/simulation/simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>

namespace {

// The test run's budget: this many seeds from seed 1, past those of known faults.
const uint64_t kBudgetSeeds = 30;

uint64_t Setting(const char *name, uint64_t otherwise)
{
    const char *value = std::getenv(name);
    return value && *value ? std::strtoull(value, nullptr, 10) : otherwise;
}

// Seeds that meet a fault of the program not mended yet, with the fault: the
// test run leaves them out until the mend, and a campaign or SEED=N runs them.
struct KnownFault {
    uint64_t seed;
    const char *fault;
    int metAt = 0; // the step where the seed meets it, where known: a run short of it keeps every invariant
};
// The world's long names are made in the active code page, where a
// character takes another number of bytes, and the program reads them there:
// on the Japanese code page (932) a seed meets other processes, and other
// faults, than on UTF-8. Each code page has the seeds found on it.
const std::vector<KnownFault> kKnownFaults = {};
const std::vector<KnownFault> kKnownFaultsOnCodePage932 = {};

const char *KnownFaultOf(uint64_t seed, int steps = 0)
{
    if (std::getenv("OSTREVANE_SIMULATION_KNOWN_FAULTS"))
        return nullptr; // run them too
    const std::vector<KnownFault> &known = GetACP() == 932 ? kKnownFaultsOnCodePage932 : kKnownFaults;
    for (const KnownFault &fault : known) {
        if (fault.seed == seed && (steps == 0 || fault.metAt == 0 || fault.metAt <= steps))
            return fault.fault;
    }
    return nullptr;
}

// The screen's display scale, to which some combinations are bound.
int ScreenDpi()
{
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

void PrintTable(const std::vector<MetCombination> &table)
{
    std::printf("simulation: how often each rare event met each state\n");
    for (const MetCombination &met : table)
        std::printf("  %6ld  %s\n", met.count, met.name.c_str());
}

// The rows of the table not met that must be: every one a screen of this
// scale can meet, for the whole budget, and those named.
std::string UnmetRows(const std::vector<MetCombination> &table, int dpi, bool wholeBudget, const std::string &named)
{
    std::string unmet;
    for (const MetCombination &met : table) {
        bool required = (wholeBudget && (met.dpi == 0 || met.dpi == dpi)) ||
                        (";" + named + ";").find(";" + met.name + ";") != std::string::npos;
        if (required && met.count == 0)
            unmet += "\n  " + met.name;
    }
    return unmet;
}

TEST(Simulation, EndProcessEndsTheHighlightedOrNothing)
{
    bool oneSeed = std::getenv("OSTREVANE_SIMULATION_SEED") != nullptr;
    bool someSeeds = std::getenv("OSTREVANE_SIMULATION_SEEDS") != nullptr;
    uint64_t first = Setting("OSTREVANE_SIMULATION_SEED", 1);
    uint64_t seeds = Setting("OSTREVANE_SIMULATION_SEEDS", oneSeed ? 1 : kBudgetSeeds);
    // The test run's budget: its seeds from the first, past those of known
    // faults; with OSTREVANE_SIMULATION_SEEDS alone, that many of them.
    bool budget = !oneSeed;
    // The whole budget meets every combination a screen of this scale can.
    bool wholeBudget = budget && !someSeeds;
    int steps = static_cast<int>(Setting("OSTREVANE_SIMULATION_STEPS", 300));
    bool progress = std::getenv("OSTREVANE_SIMULATION_PROGRESS") != nullptr;
    // Part I of N of the budget: its seeds I, I + N, I + 2N, ... (from 1).
    unsigned part = 1, parts = 1;
    if (const char *value = std::getenv("OSTREVANE_SIMULATION_PART")) {
        ASSERT_EQ(std::sscanf(value, "%u/%u", &part, &parts), 2) << "OSTREVANE_SIMULATION_PART is I/N, not " << value;
        ASSERT_TRUE(budget && part >= 1 && part <= parts) << "a part " << value << " of the budget's seeds";
        wholeBudget = false;
    }

    long long stepsRun = 0;
    int violations = 0;
    uint64_t trace = 0;
    uint64_t last = 0; // the first and the last seed run
    std::vector<long> metBefore;
    for (uint64_t seed = first, run = 0; run < seeds; ++seed) {
        if (budget && KnownFaultOf(seed))
            continue;
        if (run++ % parts != part - 1)
            continue;
        if (!last)
            first = seed;
        last = seed;
        metBefore.clear();
        for (const MetCombination &met : SimulationEventsMet())
            metBefore.push_back(met.count);
        SimulationOutcome outcome = RunSimulation(seed, steps);
        stepsRun += outcome.steps;
        trace = trace * 31 + outcome.trace;
        if (progress) {
            // For the campaign's running count: one line a seed, as it ends,
            // with the combinations the seed met (their places in the table).
            std::string metNow;
            for (size_t i = 0; i < metBefore.size(); ++i) {
                if (SimulationEventsMet()[i].count > metBefore[i])
                    metNow += " " + std::to_string(i);
            }
            std::printf("progress: seed %llu, %d steps, %s, trace %016llx, met%s\n",
                        static_cast<unsigned long long>(seed), outcome.steps, outcome.kept ? "kept" : "violated",
                        static_cast<unsigned long long>(outcome.trace), metNow.c_str());
            std::fflush(stdout);
        }
        if (!outcome.kept) {
            ++violations;
            ADD_FAILURE() << outcome.failure << "\n  replay: SEED=" << seed << " STEPS=" << steps
                          << " bash scripts/simulate.sh";
        }
    }
    int dpi = ScreenDpi();
    PrintTable(SimulationEventsMet());
    std::printf("simulation: seeds %llu to %llu, %lld steps, %d violations, trace %016llx\n",
                static_cast<unsigned long long>(first), static_cast<unsigned long long>(last), stepsRun,
                violations, static_cast<unsigned long long>(trace));
    // Combinations that must be met: the whole budget's, and any named (a
    // screen's own, for a share of seeds on it), separated by ';'.
    std::string named = std::getenv("OSTREVANE_SIMULATION_MEET") ? std::getenv("OSTREVANE_SIMULATION_MEET") : "";
    std::string unmet = UnmetRows(SimulationEventsMet(), dpi, wholeBudget, named);
    EXPECT_TRUE(unmet.empty()) << "seeds " << first << " to " << last << " of " << steps
                               << " steps, at " << dpi << " DPI, never met:" << unmet;
    for (size_t at = 0; !named.empty() && at <= named.size();) {
        size_t end = std::min(named.find(';', at), named.size());
        std::string one = named.substr(at, end - at);
        bool listed = false;
        for (const MetCombination &met : SimulationEventsMet())
            listed = listed || met.name == one;
        EXPECT_TRUE(listed) << "OSTREVANE_SIMULATION_MEET names [" << one << "], which the table does not list";
        at = end + 1;
    }
}

// Seeds that each meet one kind of fault early, run as far as a little past
// that step: a program with the fault breaks an invariant there. A seed that
// crashes or stalls the program ends it with its report, so those come last.
TEST(Simulation, SeedsThatMeetEachKindOfFaultKeepEveryInvariant)
{
    if (std::getenv("OSTREVANE_SIMULATION_SEED"))
        GTEST_SKIP() << "one seed asked for";
    struct Case {
        uint64_t seed;
        int steps;
        const char *meets;
    };
    const Case cases[] = {
        {6, 30, "a row restarted unhighlighted and highlighted just after, then a tick"},
        {2, 40, "a walk that fails partway"},
        {28, 30, "a creation time that could not be read for a while"},
        {56, 30, "a name of more than 259 bytes"},
        {32, 45, "a Shift range whose mark must follow its process"},
        {5, 20, "rows that went without a repaint"},
        {29, 30, "a click made while End Process paused and refreshed"},
        {45, 30, "a find by item data that also wraps"},
        {854, 45, "only the focus moved, in the failure box while the rows show nothing, then End Process"},
        {24, 20, "a narrow find by item data whose text pointer is no string"},
        {9, 20, "a WM_NOTIFY posted by another program"},
        {8, 5, "a creation time read at last, which names the process whose path the row shows"},
        {10, 135, "a path that another client's request read at last, shown blank where it was drawn"},
        {192, 60, "the main window closed behind the failure box"},
        {32, 153, "a path that another client's request read at last, on a row in view"},
        {54, 8, "a row highlighted after its identifier passed to another program"},
        {66, 141, "a walk that cannot start inside the failure box's own loop"},
        {20000206, 200, "a click sent to End Process after the pointer rested on it as the window was restored"},
    };
    for (const Case &c : cases) {
        if (KnownFaultOf(c.seed, c.steps))
            continue;
        SimulationOutcome outcome = RunSimulation(c.seed, c.steps);
        EXPECT_TRUE(outcome.kept) << c.meets << ":\n" << outcome.failure << "\n  replay: SEED=" << c.seed
                                  << " STEPS=" << c.steps << " bash scripts/simulate.sh";
    }
}

// Seeds on which a long campaign once found a fault, run on each test run as
// far as a little past it.
TEST(Simulation, SeedsThatOnceFailedKeepEveryInvariant)
{
    struct Case {
        uint64_t seed;
        int steps;
        const char *found;
    };
    const Case cases[] = {
        {1064, 300, "a highlight moved over rows that showed nothing, and put back"},
        {1199, 300, "refreshes nested in the failure box, one with rows, one without"},
        {1079, 8, "a Shift+click range, which the list selects without a notice for its rows, on a row restarted"},
        {1185, 28, "a row restarted and highlighted while the newcomer's creation time could not be read"},
        {1126, 33, "a highlighted row whose identifier passed to another program, whose path it must not show"},
        {1007, 150, "a click on the highlighted row while the rows showed nothing, which left the highlight as it was"},
        {1116, 200, "a Shift+click, in which the list first takes the highlight off every row"},
        {1158, 206, "a highlighted process whose creation time could not be read after rows that showed nothing"},
        {1237, 169, "a row highlighted after its identifier passed to a program whose image name cannot be read"},
        {2234, 15, "a Shift range that the list painted as it scrolled, before its rows were read again"},
        {2052, 61, "a long name read whole, then highlighted after its process had gone"},
        {2970, 134, "a long name read whole, whose image could not be read after a restart"},
        {2291, 123, "a row highlighted while its time could not be read, replaced while the rows showed nothing"},
        {2284, 75, "a row highlighted after its time was no longer asked, then restarted with another path"},
        {2712, 52, "a row highlighted after its identifier passed to a program of which nothing can be read"},
        {3067, 206, "a row highlighted while its time could not be read, whose path was read for the one before"},
        {5413, 146, "a long name highlighted after its identifier passed to another program"},
        {5, 250, "a second click on End Process during the pause, in the very tick of the refresh after it"},
        {5273, 250, "a second click on End Process handled after the window was minimised in the failure box"},
        {34, 10, "a row clicked after its identifier passed to the same program of another parent"},
        {44, 80, "a row clicked after its identifier passed to the same program of another parent"},
        {192, 40, "a row clicked after its identifier passed to the same program of another parent"},
        {106, 62, "a row scrolled into view after its identifier passed to the same program of another parent, then clicked"},
        {125, 232, "a row scrolled into view after its identifier passed to the same program of another parent, then clicked"},
        {35, 150, "a press on a highlighted row, released after a refresh that got no rows"},
        {70943, 300, "a failure box, rows that showed nothing, a restart under a row's identifier, End Process"},
        {113, 95, "a path read, rows that showed nothing, then the row scrolled into view while its time could not be read"},
        {46, 120, "a row not highlighted whose identifier passed to the same program from another folder, whose time could not be read"},
        {92, 256, "a highlighted row whose identifier passed to the same program from another folder, whose time could not be read"},
        {6, 280, "a row highlighted after a restart from another folder, the newcomer gone, then a walk that failed partway"},
        {70, 190, "a row scrolled into view after its identifier passed to the same program from another folder"},
        {100042, 160, "a highlighted row whose identifier passed to a newcomer of which neither time nor path can be read"},
        {100090, 80, "a row of unknown time whose identifier passed to another program, painted after a walk that failed partway"},
        {100460, 252, "a highlighted row whose identifier passed to the same program from another folder, in the failure box"},
        {101201, 120, "a highlight carried over rows that showed nothing onto a row whose time cannot be read"},
        {100592, 143, "a row of unknown time whose identifier passed to the same program from another folder"},
        {100625, 130, "a row of unknown time scrolled into view after a restart from another folder"},
        {100628, 100, "a row scrolled into view after a newcomer of which no time can be read took its identifier"},
        {100823, 260, "a path that failed while its process could not be opened, tried again by a walk that failed partway"},
        {100463, 12, "a click while busy on a highlighted row whose identifier passed to the same program, in a walk that failed partway"},
        {101093, 158, "a press on one of two highlighted rows, held through a walk that failed partway"},
        {201307, 90, "a row out of view whose time never read, restarted from another folder and gone, then shown"},
        {400394, 85, "a long name highlighted after another program, whose time cannot be read, took its identifier"},
        {400091, 255, "a press on one of two highlighted rows, held through a refresh, beside other programs' pointers"},
        {400217, 110, "a long name whose time cannot be read when its row first comes into view"},
        {1003395, 278, "a row of unknown time whose identifier passed to another program of a path that fills the module array"},
        {200945, 145, "a mark on a newcomer the highlight stayed on, told apart after a focus-only key in the failure box"},
        {1000035, 60, "a row clicked during a refresh that got no snapshot, then the second End Process click's refresh"},
        {1001464, 185, "a row clicked during a refresh that got no snapshot, then the second End Process click's refresh"},
        {1002451, 70, "a click while busy on one of several highlighted rows, shown in part, scrolled into view before its release"},
        {1000666, 290, "a client's read of a row out of view, after a restart from another folder"},
        {3000529, 180, "a client's read of a row out of view, after a restart from another folder"},
        {3000350, 250, "a row of unknown time highlighted after a newcomer of another parent took its identifier while minimised"},
        {3000837, 32, "a row whose newcomer from another folder could be read at last in a walk that failed partway"},
        {3002610, 155, "a long name of unknown time highlighted as another program took its identifier"},
        {38, 280, "a long name met under a listed row's identifier by a walk that failed partway, then a repaint"},
        {5001969, 175, "a path read while a restarted row's time was unknown, the time known then unreadable"},
        {5002442, 205, "a path read while a row's time was unknown, the time known then unreadable"},
        {6003402, 196, "a row highlighted after a restart from another folder, scrolled out of view before it was painted"},
        {8001372, 190, "a highlighted row whose time could not be read over rows that showed nothing, then restarted from another folder"},
        {9003151, 160, "a click while busy on a row whose time was kept unread over rows that showed nothing, the highlight gone"},
        {10001109, 205, "a press on the highlighted row released after a refresh moved it, its time failing then, and a click while busy"},
    };
    for (const Case &c : cases) {
        if (KnownFaultOf(c.seed, c.steps))
            continue;
        SimulationOutcome outcome = RunSimulation(c.seed, c.steps);
        EXPECT_TRUE(outcome.kept) << c.found << ":\n" << outcome.failure << "\n  replay: SEED=" << c.seed
                                  << " STEPS=" << c.steps << " bash scripts/simulate.sh";
    }
}

} // namespace
