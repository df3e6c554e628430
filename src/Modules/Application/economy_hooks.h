// The game's side of the economy: where its coin gains go (the arena or
// quest tally, the HUD's score counter, the open menu, trophy 30), where a
// coin grant is saved, and the save game's wiring of the wallet.
#pragma once

#include <cstdint>

class CSaveManager;

// The economy's listener; the HUD's hooks install it.
void InstallEconomyListener();
// The wallet follows the saved coin total, and a save reset resets the
// economy and reads its limits again.
void InstallEconomySave(CSaveManager& save);
// Coins a free source (a reward, a gift, a redeemed code) could not add
// because the wallet is full: logged with the source and told to the
// player. Nothing when `lost` is not above 0.
void NoteCoinsTrimmed(int64_t lost, const char* source);
