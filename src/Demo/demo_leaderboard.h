// The leaderboard and arena screen's demonstration (--leaderboard with
// --server-session): once the server session is online, the screen is
// pushed over the first screen as the main menu opens it, against the
// lobby fake's rankings, reward tiers and boxes; every movie call it makes
// is printed as a "[leaderboard]" line.
#pragma once

// True once the screen is pushed.
bool PushDemoLeaderboard();
// Each frame after: keeps the countdown the screen first shows.
void UpdateDemoLeaderboard();
// True once the screen has shown its rankings, its reward box and the rows'
// pictures, and a second more has passed: the run has nothing left to show.
bool DemoLeaderboardShown();
// Prints that countdown and stops printing the movie calls.
void StopDemoLeaderboard();
