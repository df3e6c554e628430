// Scripted headless runs of the dock grid and the traffic lights whose
// traces are kept as golden files (tests/data/*.trace.txt). The golden test
// compares; scripts/update_world_golden rewrites them with the
// world_scenarios program after a deliberate change.
#pragma once

#include <string>

// A grid laid out from settings, filing at its edges, neighbourhoods at its
// corners and ends of rows, and queries at the distance bounds.
std::string RunGridQueryScenario();
// One crossing's lights over a minute of 500 ms frames.
std::string RunLightCycleScenario();
