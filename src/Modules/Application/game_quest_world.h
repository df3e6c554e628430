// The world and HUD the game gives its quests: the hero, the object
// manager's objects, the HUD's mission text, the localised texts, the guide
// arrow, the arena and the daily quests.
#pragma once

class CQuestManager;

// Installs the game's quest world on the manager; the world lives until the
// program ends.
void InstallQuestWorld(CQuestManager& quests);
// Installs the game's side of the mission flow (HUD widgets, trophies, the
// hero's hit points and the reward screens) and the reward grants' hooks.
void InstallMissionWorld(CQuestManager& quests);
