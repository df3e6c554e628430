// The game's side of the economy: where its coin gains go (the arena or
// quest tally, the HUD's score counter, the open menu, trophy 30), where a
// coin grant is saved, and the save game's wiring of the wallet.
#pragma once

class CSaveManager;

// The economy's listener; the HUD's hooks install it.
void InstallEconomyListener();
// The wallet follows the saved coin total, and a save reset resets the
// economy and reads its limits again.
void InstallEconomySave(CSaveManager& save);
