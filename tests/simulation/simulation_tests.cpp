// The End Process simulation: a fixed budget of seeds in the test run; more
// seeds, more steps or one seed alone through the environment:
//   OSTREVANE_SIMULATION_SEED   first seed (default 1)
//   OSTREVANE_SIMULATION_SEEDS  how many seeds (default 12, or 1 when a seed is given)
//   OSTREVANE_SIMULATION_STEPS  steps of each (default 300)
#include "tests/simulation/simulation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

uint64_t Setting(const char *name, uint64_t otherwise)
{
    const char *value = std::getenv(name);
    return value && *value ? std::strtoull(value, nullptr, 10) : otherwise;
}

TEST(Simulation, EndProcessEndsTheHighlightedOrNothing)
{
    bool oneSeed = std::getenv("OSTREVANE_SIMULATION_SEED") != nullptr;
    uint64_t first = Setting("OSTREVANE_SIMULATION_SEED", 1);
    uint64_t seeds = Setting("OSTREVANE_SIMULATION_SEEDS", oneSeed ? 1 : 12);
    int steps = static_cast<int>(Setting("OSTREVANE_SIMULATION_STEPS", 300));
    bool progress = std::getenv("OSTREVANE_SIMULATION_PROGRESS") != nullptr;

    long long stepsRun = 0;
    int violations = 0;
    uint64_t trace = 0;
    for (uint64_t seed = first; seed < first + seeds; ++seed) {
        SimulationOutcome outcome = RunSimulation(seed, steps);
        stepsRun += outcome.steps;
        trace = trace * 31 + outcome.trace;
        if (progress) {
            // For the campaign's running count: one line a seed, as it ends.
            std::printf("progress: seed %llu, %d steps, %s\n", static_cast<unsigned long long>(seed), outcome.steps,
                        outcome.kept ? "kept" : "violated");
            std::fflush(stdout);
        }
        if (!outcome.kept) {
            ++violations;
            ADD_FAILURE() << outcome.failure << "\n  replay: SEED=" << seed << " STEPS=" << steps
                          << " bash scripts/simulate.sh";
        }
    }
    std::printf("simulation: seeds %llu to %llu, %lld steps, %d violations, trace %016llx\n",
                static_cast<unsigned long long>(first), static_cast<unsigned long long>(first + seeds - 1), stepsRun,
                violations, static_cast<unsigned long long>(trace));
}

// Seeds on which a long campaign once found a fault, run on each test run.
TEST(Simulation, SeedsThatOnceFailedKeepEveryInvariant)
{
    const uint64_t seeds[] = {
        1064, // a highlight moved over rows that showed nothing, and put back
        1199, // refreshes nested in the failure box, one with rows, one without
    };
    for (uint64_t seed : seeds) {
        SimulationOutcome outcome = RunSimulation(seed, 300);
        EXPECT_TRUE(outcome.kept) << outcome.failure;
    }
}

} // namespace
