// The promotion demonstration (--promotion), against the promotion servers'
// loopback fake: the app was opened from a promotion push (the launch
// options), whose alert the platform answers and whose redirect opens; from
// frame 30, once that redirect has ended, the app goes to the background and
// comes back, which sends the tracking request; once it has ended the game
// shows the welcome page through the framework, and once the page is on
// screen the player taps its "goto:Skill" link, which hands the skills
// screen's index to the game; the run then ends. Main thread.
#pragma once

#include <cstdint>

void StartDemoPromotion();
// One overlay update of the game's frame.
void UpdateDemoPromotion();
void StopDemoPromotion();
