#pragma once

#include <cstdint>
#include <string>

// A seeded simulation of the system and the user around the real program: its
// main window, page, list view and button under Wine, with the process
// services and the failure box replaced by a simulated system. One seed
// drives every choice; the invariants are checked against a model after every
// step, and the same seed replays the same run.
struct SimulationOutcome {
    bool kept = true;     // every invariant held
    int steps = 0;        // steps run, the failing one included
    std::string failure;  // seed, step, the invariant broken and the events before it
    uint64_t trace = 0;   // a hash of every event of the run, to compare replays
};

SimulationOutcome RunSimulation(uint64_t seed, int steps);

// How often each rare combination of an event and a state was met, over every
// run of this program so far: every combination the simulation makes, in the
// order of its one table, met or not. A combination bound to a display scale
// (dpi) is met only on a screen of that scale; 0: on any, -1: on none the
// test runs ask for.
#include <vector>
struct MetCombination {
    std::string name;
    long count;
    int dpi;
};
const std::vector<MetCombination> &SimulationEventsMet();
