// The game's side of the leaderboard and arena screen: its online manager
// (the server session's), the save game, the items and the economy, the
// arena mode, the store manager, the sounds and the screens it goes to.
// Installed with the game's menus. Main thread only.
#pragma once

void InstallGameLeaderboard();
void UninstallGameLeaderboard();
