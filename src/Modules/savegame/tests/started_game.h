// The game's sections started as the game starts them: installed, their own
// files read and the first frames run.
#pragma once

#include "game_save_sections.h"

inline GameSaveSections StartGameSections(CSaveManager& manager) {
    GameSaveSections sections = InstallGameSections(manager);
    manager.ReloadOwnFiles();
    manager.Update(0);
    manager.Update(0);
    manager.Update(16);
    return sections;
}
