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
// run of this program so far, in the order first met.
#include <utility>
#include <vector>
const std::vector<std::pair<std::string, long>> &SimulationEventsMet();
