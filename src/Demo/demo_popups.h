// The system popups' demonstration (--popups): over the loading screen's
// scene the game asks the player to rate it in the confirm box (Yes, No,
// Later) and queues two trophy tips through the popup manager. It prints
// the answer ("[ui] confirm box result N") and each tip as the movie shows
// it, with the game clock, and hands the framework's touches to the top
// menu (the loading screen does not listen for them itself). The demo's two
// trophies stand in for the trophy table until the trophy manager serves
// their records.
#pragma once

#include <cstdint>

// Opens the box and queues the tips; installs the input route and the
// movie's trace printer.
void StartDemoPopups();
void StopDemoPopups();
