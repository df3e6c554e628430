// The game's side of the leaderboard and arena screen: its online manager
// (the server session's), the save game, the items and the economy, the
// arena mode, the store manager, the sounds and the screens it goes to.
// Installed with the game's menus. Main thread only.
#pragma once

#include <json/value.h>

void InstallGameLeaderboard();
void UninstallGameLeaderboard();

// The save's key under which reward documents wait for the leaderboard.
inline constexpr const char* kQueuedArenaGifts = "_agq";
// The save's key listing the ids of the leaderboard's gift boxes credited
// (the latest ones), so that a box the server sends again is not.
inline constexpr const char* kCreditedGiftBoxes = "_gbc";
// Keeps a reward document ({"gifts": {...}}) for the leaderboard screen,
// which credits it when it shows it: in the save's key section, so that a
// restart before then keeps it; in the online manager's queue without a
// save.
void QueueArenaGifts(const Json::Value& document);
